/* A window manager that never maps a window: it takes the root window's substructure
 * redirection, so every map request comes to it, and it ignores them all. Prints "ready" once
 * it holds the redirection, then runs until it is killed. Usage: xnomap (on $DISPLAY). */
#include <X11/Xlib.h>
#include <stdio.h>

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xnomap: cannot open the display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}
