/* Prints how many pixels of the mouse cursor are visible (alpha above 0) where the pointer is
 * now: 0 while a program hides it. Usage: xcursor (on $DISPLAY). */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xcursor: cannot open the display\n");
        return 1;
    }
    int event_base = 0;
    int error_base = 0;
    if (!XFixesQueryExtension(display, &event_base, &error_base)) {
        fprintf(stderr, "xcursor: no XFIXES extension\n");
        return 1;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == NULL) {
        fprintf(stderr, "xcursor: no cursor image\n");
        return 1;
    }
    unsigned long visible = 0;
    for (unsigned long i = 0; i < (unsigned long)image->width * image->height; ++i) {
        if ((image->pixels[i] >> 24) & 0xFF) {
            ++visible;
        }
    }
    printf("%lu\n", visible);
    XFree(image);
    XCloseDisplay(display);
    return 0;
}
