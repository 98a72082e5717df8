// A display with no window: it remembers what the kernel asked of it.
#include <vector>

#include "platform/graph/display.h"
#include "platform/memory/memory_platform.h"

namespace memory_platform {
namespace {

struct DisplayState {
    bool hardware = true;
    bool openFails = false;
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
void SetDisplayOpenFails(bool fails) {
    display.openFails = fails;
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

bool DisplayOpen(const VideoView&) {
    display.open = !display.openFails;
    return display.open;
}

void DisplayRefresh(std::span<const PixelRect> changed) {
    if (display.open) {
        ++display.refreshes;
        display.refreshed.assign(changed.begin(), changed.end());
    }
}

void DisplayClose() {
    display.open = false;
}
