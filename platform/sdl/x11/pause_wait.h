#pragma once
// The pause's wait on X11. Everything that reaches the window comes through the display
// connection: once SDL's and the display library's queues are empty and what was sent is
// flushed, the pause waits on the connection and on a timer set to the deadline itself
// (platform/window/deadline_wait.h). A pause then wakes the program once,
// at its end. The SDL window (window.cpp) arms it at each pause, then polls its events and
// waits in turn until the deadline.
#include <X11/Xlib.h>

#include <cstdint>

#include "platform/window/deadline_wait.h"

class XPauseWait {
  public:
    explicit XPauseWait(Display* display);

    // Sets the timer to `deadline` (MonotonicNanos). False when it cannot: the pause waits
    // another way then.
    bool Arm(int64_t deadline);

    enum class Wake {
        Events,    // something may have come: poll the events, then wait again
        Deadline,  // the deadline has passed
        Failed,    // the wait itself failed (not expected): the console sleeps what is left
    };
    // Flushes what was sent, then waits until an event is there or the armed deadline passes.
    Wake Wait();

  private:
    Display* display_;
    DeadlineTimer timer_;
};
