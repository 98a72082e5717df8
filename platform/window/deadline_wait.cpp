/*
 * Waits for events on a set of descriptors and, if a timer is given, for a moment in time, by
 * putting the timer's own descriptor into the same ppoll call. The timer must be opened, then
 * armed with an absolute moment on the monotonic clock, before it can end a wait.
 */
#include "platform/window/deadline_wait.h"

#include <errno.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/console/clock.h"

DeadlineTimer::~DeadlineTimer() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

DeadlineTimer::DeadlineTimer(DeadlineTimer&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DeadlineTimer& DeadlineTimer::operator=(DeadlineTimer&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool DeadlineTimer::Open() {
    if (fd_ < 0) {
        fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    }
    return fd_ >= 0;
}

bool DeadlineTimer::Arm(int64_t deadline) {
    if (fd_ < 0) {
        return false;
    }
    // An expiry of zero would disarm the timer: the earliest moment there is expires at once.
    itimerspec expiry{};
    expiry.it_value = ToTimespec(std::max<int64_t>(deadline, 1));
    return timerfd_settime(fd_, TFD_TIMER_ABSTIME, &expiry, nullptr) == 0;
}

WaitEnd WaitForDescriptors(std::span<pollfd> waits, const DeadlineTimer* timer, bool block) {
    if (waits.size() > MaxWaitDescriptors) {
        return WaitEnd::Failed;
    }
    // One place more than the caller may use, so the timer fits behind a full set.
    std::array<pollfd, MaxWaitDescriptors + 1> all{};
    std::copy(waits.begin(), waits.end(), all.begin());
    size_t count = waits.size();
    const bool timed = timer != nullptr && timer->IsOpen();
    if (timed) {
        all[count++] = {timer->Descriptor(), POLLIN, 0};
    }
    const timespec look{0, 0};
    int ready = 0;
    do {
        ready = ppoll(all.data(), count, block ? nullptr : &look, nullptr);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        return WaitEnd::Failed;
    }
    for (size_t i = 0; i < waits.size(); ++i) {
        waits[i].revents = all[i].revents;
    }
    // The deadline takes precedence when descriptors are ready too, but their events are already
    // copied back. Reading takes the expiry; otherwise the timer would stay readable and end the
    // next wait at once.
    if (timed && (all[waits.size()].revents & POLLIN) != 0) {
        uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t got =
            read(timer->Descriptor(), &expirations, sizeof expirations);
        return WaitEnd::Deadline;
    }
    // With `block` false, a look that found nothing ends here too, with zero in each revents.
    return WaitEnd::Descriptors;
}
