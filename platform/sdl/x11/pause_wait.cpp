/*
 * Lets a pause sleep in the kernel on two descriptors at once: the X connection and a monotonic
 * timer. Arm sets the timer before the first Wait, and repeated Waits then share that one absolute
 * deadline.
 */
#include "platform/sdl/x11/pause_wait.h"

#include <errno.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include "platform/console/clock.h"

XPauseWait::XPauseWait(Display* display)
    : display_(display), timer_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {}

XPauseWait::~XPauseWait() {
    if (timer_ >= 0) {
        close(timer_);
    }
}

bool XPauseWait::Arm(int64_t deadline) {
    itimerspec expiry{};
    expiry.it_value = ToTimespec(deadline);
    return timer_ >= 0 && timerfd_settime(timer_, TFD_TIMER_ABSTIME, &expiry, nullptr) == 0;
}

XPauseWait::Wake XPauseWait::Wait() {
    XFlush(display_);
    // Events the X library has already read no longer make the socket readable, so the poll could
    // sleep on with them queued.
    if (XEventsQueued(display_, QueuedAlready) > 0) {
        return Wake::Events;
    }
    pollfd waits[2] = {{ConnectionNumber(display_), POLLIN, 0}, {timer_, POLLIN, 0}};
    const int ready = ppoll(waits, 2, nullptr, nullptr);
    // A wait cut short by a signal counts as Events: the caller polls and waits again.
    if (ready < 0 && errno != EINTR) {
        return Wake::Failed;
    }
    if (ready > 0 && (waits[1].revents & POLLIN) != 0) {
        uint64_t expirations = 0;
        const ssize_t got = read(timer_, &expirations, sizeof expirations);
        static_cast<void>(got);
        return Wake::Deadline;
    }
    return Wake::Events;
}
