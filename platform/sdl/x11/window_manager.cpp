#include "platform/sdl/x11/window_manager.h"

#include <X11/Xatom.h>

#include "platform/sdl/x11/x_errors.h"

namespace {

// The window named by `window`'s _NET_SUPPORTING_WM_CHECK property, or None.
Window CheckWindow(Display* display, Window window, Atom check) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
        named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) {
        XFree(data);
    }
    return named;
}

}  // namespace

bool WindowManagerRuns(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) {
        return false;
    }
    const Window named = CheckWindow(display, DefaultRootWindow(display), check);
    if (named == None) {
        return false;
    }
    // The named window may be gone: that error is expected here, not SDL's to report.
    XErrorTrap trap(display);
    const Window self = CheckWindow(display, named, check);
    trap.Failed();
    return self == named;
}
