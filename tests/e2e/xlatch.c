/* Latches modifiers on the core keyboard, as sticky keys leave them after a modifier was pressed
 * and released: they apply to the next key, then clear. Usage: xlatch ctrl|alt|shift (on
 * $DISPLAY). */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    const struct {
        const char* name;
        unsigned mask;
    } modifiers[] = {{"ctrl", ControlMask}, {"alt", Mod1Mask}, {"shift", ShiftMask}};
    unsigned mask = 0;
    for (size_t i = 0; argc == 2 && i < sizeof modifiers / sizeof *modifiers; ++i) {
        if (strcmp(argv[1], modifiers[i].name) == 0) {
            mask = modifiers[i].mask;
        }
    }
    if (mask == 0) {
        fprintf(stderr, "usage: xlatch ctrl|alt|shift\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xlatch: cannot open the display\n");
        return 1;
    }
    const Bool latched = XkbLatchModifiers(display, XkbUseCoreKbd, mask, mask);
    XSync(display, False);
    XCloseDisplay(display);
    return latched ? 0 : 1;
}
