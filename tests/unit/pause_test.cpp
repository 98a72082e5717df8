// The pause of the terminal console against a window whose wait ends early or late: Delay
// never returns before its deadline, ms from its own start on the monotonic clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "platform/graph/graph.h"
#include "platform/graph/standard_mode.h"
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

// The screen is refreshed as the pause begins, and the refresh is part of the pause: however
// long it takes, the pause ends ms after its own start, never ms after the refresh; a refresh
// longer than the pause leaves nothing to wait for.
TEST(Pause, LastsItsTimeFromItsOwnStartHoweverLongTheRefreshTakes) {
    constexpr int64_t Refresh = 30 * NanosPerMilli;
    scripted_window::SetWaitEnd(0);
    scripted_window::SetScreen(true, Refresh);
    OpenGraphMode(StandardMode(64, 48, 16), VideoMemory::None);
    ASSERT_EQ(GraphResult(), GraphOk);
    for (const uint16_t ms : {0, 7, 40, 100}) {
        const int64_t before = MonotonicNanos();
        Delay(ms);
        const int64_t after = MonotonicNanos();
        const int64_t refreshed = scripted_window::LastRefreshStart();
        const int64_t deadline = scripted_window::LastDeadline();
        EXPECT_GE(refreshed, before) << ms << " ms: no refresh in this pause";
        EXPECT_GE(deadline, before + ms * NanosPerMilli) << ms << " ms";
        EXPECT_LE(deadline, refreshed + ms * NanosPerMilli) << ms << " ms: timed from the refresh";
        EXPECT_GE(after, std::max(deadline, refreshed + Refresh)) << ms << " ms";
    }
    CloseGraph();
    scripted_window::SetScreen(false, 0);
}

}  // namespace
