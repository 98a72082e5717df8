// A desktop window as the tests script it: no display hardware, no events, a screen that opens
// and refreshes as slowly as the test says, and a wait that ends where the test says.
#include "tests/unit/support/scripted_window.h"

#include "platform/console/clock.h"
#include "platform/graph/display.h"
#include "platform/window/window.h"

namespace scripted_window {
namespace {

int64_t waitEnd = 0;
int64_t lastDeadline = 0;
bool screenOpens = false;
bool screenOpen = false;
int64_t refreshTime = 0;
int64_t lastRefreshStart = 0;

}  // namespace

void SetWaitEnd(int64_t offset) {
    waitEnd = offset;
}

int64_t LastDeadline() {
    return lastDeadline;
}

void SetScreen(bool opens, int64_t refreshNanos) {
    screenOpens = opens;
    refreshTime = refreshNanos;
}

int64_t LastRefreshStart() {
    return lastRefreshStart;
}

}  // namespace scripted_window

bool DisplayDetect() {
    return false;
}

DisplayOpenResult DisplayOpen(const VideoView&) {
    using namespace scripted_window;
    screenOpen = screenOpens;
    return screenOpen ? DisplayOpenResult::Opened : DisplayOpenResult::CannotShow;
}

void DisplayRefresh(std::span<const PixelRect>) {
    using namespace scripted_window;
    if (screenOpen) {
        lastRefreshStart = MonotonicNanos();
        SleepUntil(lastRefreshStart + refreshTime);
    }
}

void DisplayClose() {
    scripted_window::screenOpen = false;
}

void WindowPoll(WindowInput&) {}

void WindowWaitUntil(int64_t deadline, WindowInput&) {
    scripted_window::lastDeadline = deadline;
    const int64_t end = deadline + scripted_window::waitEnd;
    if (end > MonotonicNanos()) {
        SleepUntil(end);
    }
}
