/* Covers part of the screen with a window of its own for a moment, then takes it away: the
 * windows below are exposed there. Usage: xcover X Y WIDTH HEIGHT (on $DISPLAY). */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: xcover X Y WIDTH HEIGHT\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xcover: cannot open the display\n");
        return 1;
    }
    XSetWindowAttributes attributes = {0};
    attributes.override_redirect = True;  // placed where asked, with or without a manager
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    const Window cover =
        XCreateWindow(display, DefaultRootWindow(display), atoi(argv[1]), atoi(argv[2]),
                      (unsigned)atoi(argv[3]), (unsigned)atoi(argv[4]), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    const struct timespec moment = {0, 300 * 1000 * 1000};
    nanosleep(&moment, NULL);
    XDestroyWindow(display, cover);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
