// The pause of the terminal console against a window whose wait ends early or late: Delay
// never returns before its deadline, ms from its own start on the monotonic clock.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "tests/unit/support/scripted_window.h"

namespace {

TEST(Pause, NeverEndsBeforeItsDeadlineWhateverTheWindowsWaitDoes) {
    const struct {
        const char* name;
        int64_t waitEnd;
    } waits[] = {
        {"at once", -NanosPerSecond},
        // The window's wait is timed in whole milliseconds on some systems.
        {"a millisecond early", -NanosPerMilli},
        {"a nanosecond early", -1},
        {"at the deadline", 0},
        {"late", 3 * NanosPerMilli},
    };
    for (const auto& wait : waits) {
        scripted_window::SetWaitEnd(wait.waitEnd);
        for (const uint16_t ms : {0, 1, 7, 40}) {
            const int64_t before = MonotonicNanos();
            Delay(ms);
            const int64_t after = MonotonicNanos();
            const int64_t deadline = scripted_window::LastDeadline();
            EXPECT_GE(deadline, before + ms * NanosPerMilli) << wait.name << ", " << ms << " ms";
            EXPECT_GE(after, deadline) << wait.name << ", " << ms << " ms";
        }
    }
}

}  // namespace
