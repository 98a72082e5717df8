#pragma once
// The pause's wait of a window system: on its connection's (or its keyboard's) descriptors and
// on a timer set to the pause's deadline itself, so that a pause wakes the program for what
// comes and once at its end, never early and never a poll timeout's millisecond late. A window
// system opens one timer when it starts; each pause arms it with its deadline, then handles
// what has come and waits in turn until WaitForDescriptors answers Deadline.
#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <span>

class DeadlineTimer {
  public:
    DeadlineTimer() = default;
    ~DeadlineTimer();
    DeadlineTimer(DeadlineTimer&& other) noexcept;
    DeadlineTimer& operator=(DeadlineTimer&& other) noexcept;

    // Makes the timer, on the console's clock (clock.h). False when the system gives none (no
    // descriptor left).
    bool Open();
    bool IsOpen() const { return fd_ >= 0; }
    // Sets it to expire at `deadline` (MonotonicNanos), a moment that may have passed already.
    // False when it is not open or cannot be set: the pause waits another way then.
    bool Arm(int64_t deadline);
    int Descriptor() const { return fd_; }

  private:
    int fd_ = -1;
};

enum class WaitEnd {
    // Before the deadline: the descriptors' revents say which is ready (none of them when the
    // wait was not to block and nothing was).
    Descriptors,
    // The armed deadline has passed; the descriptors' revents say what is ready as well.
    Deadline,
    // The wait itself failed (not expected of valid descriptors).
    Failed,
};

// The most descriptors one wait takes besides the timer.
constexpr size_t MaxWaitDescriptors = 7;

// Waits until one of `waits` has what its events ask for (poll's bits; their revents are set)
// or the deadline `timer` was armed with has passed; with `timer` null, for the descriptors
// alone. With `block` false it only looks. A signal does not end the wait: it goes on to the
// same deadline. More than MaxWaitDescriptors descriptors fail.
WaitEnd WaitForDescriptors(std::span<pollfd> waits, const DeadlineTimer* timer, bool block = true);
