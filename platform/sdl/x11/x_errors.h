#pragma once
// X requests that may fail without it being the program's error (a segment the server cannot
// attach, a window that is gone): their errors are caught here instead of going to SDL's
// handler, which would report them. The shared image and the window-manager check use it.
#include <X11/Xlib.h>

class XErrorTrap {
  public:
    // Waits for the requests made before (their errors are not this one's), then catches the
    // errors of those that follow, until Failed or the end of the trap.
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits for the requests made since the trap was set; true when one of them failed. The
    // handler before the trap is back afterwards.
    bool Failed();

  private:
    Display* display_;
    XErrorHandler previous_ = nullptr;
    bool set_ = false;
};
