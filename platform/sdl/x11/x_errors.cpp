#include "platform/sdl/x11/x_errors.h"

namespace {

// X calls its error handler with no context of its own: the trap that is set notes it here.
bool caught = false;

int CatchXError(Display*, XErrorEvent*) {
    caught = true;
    return 0;
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);
    caught = false;
    previous_ = XSetErrorHandler(CatchXError);
    set_ = true;
}

XErrorTrap::~XErrorTrap() {
    Failed();
}

bool XErrorTrap::Failed() {
    if (set_) {
        XSync(display_, False);
        XSetErrorHandler(previous_);
        set_ = false;
    }
    return caught;
}
