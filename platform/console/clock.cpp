/*
 * Reads the monotonic clock and sleeps until absolute points on it.
 */
#include "platform/console/clock.h"

#include <errno.h>
#include <time.h>

int64_t MonotonicNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * NanosPerSecond + now.tv_nsec;
}

void SleepUntil(int64_t deadline) {
    const timespec until = ToTimespec(deadline);
    // The call returns its error instead of setting errno; an absolute deadline needs no
    // recomputing after a signal.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}
