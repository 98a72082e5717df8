/* Asks the window manager to put a window into full screen or out of it, as a pager or a
 * desktop's own shortcut would (not the window's program): a _NET_WM_STATE client message to
 * the root window. Usage: xstate WINDOW-ID add|remove (on $DISPLAY). */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    const int add = argc == 3 && strcmp(argv[2], "add") == 0;
    if (argc != 3 || (!add && strcmp(argv[2], "remove") != 0)) {
        fprintf(stderr, "usage: xstate WINDOW-ID add|remove\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xstate: cannot open the display\n");
        return 1;
    }
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window)strtoul(argv[1], NULL, 0);
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = add ? 1 : 0;
    event.xclient.data.l[1] = (long)XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    event.xclient.data.l[3] = 2; /* from a pager */
    const Status sent = XSendEvent(display, DefaultRootWindow(display), False,
                                   SubstructureNotifyMask | SubstructureRedirectMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent ? 0 : 1;
}
