/*
 * Waits on the X connection and the deadline timer together, once Xlib's own queue proves empty.
 */
#include "platform/sdl/x11/pause_wait.h"

XPauseWait::XPauseWait(Display* display) : display_(display) {
    timer_.Open();
}

bool XPauseWait::Arm(int64_t deadline) {
    return timer_.Arm(deadline);
}

XPauseWait::Wake XPauseWait::Wait() {
    XFlush(display_);
    // Events already read into Xlib's queue no longer make the descriptor readable, so waiting on
    // it would sleep past them.
    if (XEventsQueued(display_, QueuedAlready) > 0) {
        return Wake::Events;
    }
    pollfd connection{ConnectionNumber(display_), POLLIN, 0};
    switch (WaitForDescriptors({&connection, 1}, &timer_)) {
        case WaitEnd::Deadline:
            return Wake::Deadline;
        case WaitEnd::Failed:
            return Wake::Failed;
        case WaitEnd::Descriptors:
            break;
    }
    return Wake::Events;
}
