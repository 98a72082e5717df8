// A display with no window: it remembers what the kernel asked of it.
#include <vector>

#include "platform/graph/display.h"
#include "platform/memory/memory_platform.h"

namespace memory_platform {
namespace {

// Answers the display calls from one record that tests configure and read through memory_platform.
// DisplayOpen gives the preset result and marks the display open only when that is Opened;
// refreshes are recorded only while it is open. DisplayClose leaves the count and the last
// rectangles readable, and ResetDisplay restores the defaults.
struct DisplayState {
    bool hardware = true;
    DisplayOpenResult openResult = DisplayOpenResult::Opened;
    bool open = false;
    int refreshes = 0;
    std::vector<PixelRect> refreshed;
};
DisplayState display;

}  // namespace

void ResetDisplay() {
    display = {};
}
void SetHardwarePresent(bool present) {
    display.hardware = present;
}
void SetDisplayOpenResult(DisplayOpenResult result) {
    display.openResult = result;
}
bool DisplayIsOpen() {
    return display.open;
}
int RefreshCount() {
    return display.refreshes;
}
std::span<const PixelRect> RefreshedRects() {
    return display.refreshed;
}

}  // namespace memory_platform

using memory_platform::display;

bool DisplayDetect() {
    return display.hardware;
}

DisplayOpenResult DisplayOpen(const VideoView&) {
    display.open = display.openResult == DisplayOpenResult::Opened;
    return display.openResult;
}

void DisplayRefresh(std::span<const PixelRect> changed) {
    if (display.open) {
        ++display.refreshes;
        // Replaces the previous rectangles: a refresh of 3 followed by one of 1 leaves 1, with
        // refreshes at 2.
        display.refreshed.assign(changed.begin(), changed.end());
    }
}

void DisplayClose() {
    display.open = false;
}
