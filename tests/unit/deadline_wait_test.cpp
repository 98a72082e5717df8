// The pause's wait on a descriptor and a timer: it ends when the descriptor is ready or at the
// deadline, never before it, and a signal does not end it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>

#include "platform/console/clock.h"
#include "platform/window/deadline_wait.h"

namespace {

constexpr int64_t Far = 60 * NanosPerSecond;  // a wait that got there would fail the test

// A descriptor whose readiness the test controls: nothing can be read until Write. Both ends stay
// open until the destructor, since a closed writing end would itself end a poll, with POLLHUP.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(ends), 0); }
    ~Pipe() {
        close(ends[0]);
        close(ends[1]);
    }
    pollfd Readable() const { return {ends[0], POLLIN, 0}; }
    void Write() const { ASSERT_EQ(write(ends[1], "x", 1), 1); }
};

// The deadline is a point on the MonotonicNanos clock, not a duration, so time spent between
// arming and waiting counts towards it. The checks are EXPECT because ASSERT can't be used in a
// function that returns a value.
DeadlineTimer ArmedAt(int64_t deadline) {
    DeadlineTimer timer;
    EXPECT_TRUE(timer.Open());
    EXPECT_TRUE(timer.Arm(deadline));
    return timer;
}

TEST(DeadlineWait, EndsWhenTheDescriptorIsReady) {
    const Pipe pipe;
    pipe.Write();
    const DeadlineTimer timer = ArmedAt(MonotonicNanos() + Far);
    pollfd wait = pipe.Readable();
    EXPECT_EQ(WaitForDescriptors({&wait, 1}, &timer), WaitEnd::Descriptors);
    EXPECT_NE(wait.revents & POLLIN, 0);
}

TEST(DeadlineWait, EndsAtTheDeadlineAndNotBefore) {
    const Pipe pipe;
    // Due now, 30 ms ahead and one second past. A deadline already past must end the wait too, not
    // leave the timer unarmed; only the 30 ms case can catch a wait that ends early.
    for (const int64_t after : {int64_t{0}, 30 * NanosPerMilli, -NanosPerSecond}) {
        const int64_t deadline = MonotonicNanos() + after;
        const DeadlineTimer timer = ArmedAt(deadline);
        pollfd wait = pipe.Readable();
        EXPECT_EQ(WaitForDescriptors({&wait, 1}, &timer), WaitEnd::Deadline) << after;
        EXPECT_GE(MonotonicNanos(), deadline) << after;
        EXPECT_EQ(wait.revents, 0) << after;
    }
}

TEST(DeadlineWait, ATimerArmedAgainWaitsForItsNewDeadline) {
    const Pipe pipe;
    DeadlineTimer timer = ArmedAt(MonotonicNanos() - NanosPerMilli);  // expired, never waited on
    const int64_t deadline = MonotonicNanos() + 30 * NanosPerMilli;
    // Arming again must drop the expiry already pending, or the wait would end at once, some 30 ms
    // before the new deadline.
    ASSERT_TRUE(timer.Arm(deadline));
    pollfd wait = pipe.Readable();
    EXPECT_EQ(WaitForDescriptors({&wait, 1}, &timer), WaitEnd::Deadline);
    EXPECT_GE(MonotonicNanos(), deadline);
}

volatile sig_atomic_t alarms = 0;
void CountAlarm(int) {
    alarms = alarms + 1;
}

TEST(DeadlineWait, ASignalDoesNotEndTheWait) {
    struct sigaction count {};
    count.sa_handler = CountAlarm;  // no SA_RESTART: the wait sees EINTR
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGALRM, &count, &previous), 0);
    alarms = 0;
    const Pipe pipe;
    const int64_t deadline = MonotonicNanos() + 300 * NanosPerMilli;
    const DeadlineTimer timer = ArmedAt(deadline);
    itimerval soon{};
    // The interval stays zero, so the alarm fires once, 20 ms into a wait of about 300 ms.
    soon.it_value.tv_usec = 20'000;
    ASSERT_EQ(setitimer(ITIMER_REAL, &soon, nullptr), 0);
    pollfd wait = pipe.Readable();
    const WaitEnd end = WaitForDescriptors({&wait, 1}, &timer);
    const int64_t ended = MonotonicNanos();
    sigaction(SIGALRM, &previous, nullptr);
    // Shows that the signal did arrive; without it the test could pass with no interruption at
    // all.
    EXPECT_EQ(alarms, 1);
    EXPECT_EQ(end, WaitEnd::Deadline);
    EXPECT_GE(ended, deadline);
}

TEST(DeadlineWait, OnlyLooksWhenNotToBlock) {
    const Pipe pipe;
    const DeadlineTimer timer = ArmedAt(MonotonicNanos() + Far);
    pollfd wait = pipe.Readable();
    // Without blocking, the result is Descriptors even when nothing is ready, so only revents
    // tells the two cases apart.
    EXPECT_EQ(WaitForDescriptors({&wait, 1}, &timer, false), WaitEnd::Descriptors);
    EXPECT_EQ(wait.revents, 0);
    EXPECT_EQ(WaitForDescriptors({&wait, 1}, nullptr, false), WaitEnd::Descriptors);
    pipe.Write();
    EXPECT_EQ(WaitForDescriptors({&wait, 1}, nullptr, false), WaitEnd::Descriptors);
    EXPECT_NE(wait.revents & POLLIN, 0);
}

TEST(DeadlineWait, RefusesMoreDescriptorsThanItTakes) {
    const Pipe pipe;
    pipe.Write();
    std::array<pollfd, MaxWaitDescriptors + 1> waits;
    waits.fill(pipe.Readable());
    // With no timer this call may block, but the byte already written ends it. Exactly the maximum
    // is accepted; one more entry fails, though its descriptors are ready.
    EXPECT_EQ(WaitForDescriptors({waits.data(), MaxWaitDescriptors}, nullptr),
              WaitEnd::Descriptors);
    EXPECT_EQ(WaitForDescriptors(waits, nullptr), WaitEnd::Failed);
}

}  // namespace
