/*
 * Pure geometry over a list of monitors, keeping no state between calls. Opening a window chains
 * the functions: OpeningMonitor picks a rectangle, OpeningWindow centres the scaled mode in it,
 * and LargestWindow gives the limit for later sizes. MonitorOf works from where the window is now.
 * Monitors with empty bounds are passed over throughout.
 */
#include "platform/x11/placement.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

bool Holds(const PixelRect& r, int32_t x, int32_t y) {
    // Right and bottom edges are exclusive, so of two monitors side by side only one holds a
    // pointer on their border.
    return x >= r.x && y >= r.y && x - r.x < r.width && y - r.y < r.height;
}

// How far `r` is from the point (x, y), squared; 0 inside.
int64_t DistanceSquared(const PixelRect& r, int64_t x, int64_t y) {
    // The last pixel inside counts as 0: with r.x 0 and width 1920, x = 2000 gives 2000 - 1919 =
    // 81.
    const int64_t dx = std::max<int64_t>({r.x - x, 0, x - (int64_t{r.x} + r.width - 1)});
    const int64_t dy = std::max<int64_t>({r.y - y, 0, y - (int64_t{r.y} + r.height - 1)});
    return dx * dx + dy * dy;
}

}  // namespace

PixelRect OpeningMonitor(std::span<const Monitor> monitors, int32_t pointerX, int32_t pointerY,
                         const PixelRect& screen) {
    for (const Monitor& m : monitors) {
        if (!m.bounds.Empty() && Holds(m.bounds, pointerX, pointerY)) {
            return m.bounds;
        }
    }
    for (const Monitor& m : monitors) {
        if (!m.bounds.Empty() && m.primary) {
            return m.bounds;
        }
    }
    for (const Monitor& m : monitors) {
        if (!m.bounds.Empty()) {
            return m.bounds;
        }
    }
    return screen;
}

PixelRect OpeningWindow(const PixelRect& monitor, const PixelRect& workArea, int32_t modeWidth,
                        int32_t modeHeight) {
    PixelRect usable = Intersection(monitor, workArea);
    if (usable.Empty()) {
        usable = monitor;
    }
    const int32_t scale = FitScale(usable.width, usable.height, modeWidth, modeHeight);
    const int32_t width = modeWidth * scale;
    const int32_t height = modeHeight * scale;
    // A usable area of 1920x1040 at (0, 40) and a 640x400 mode at scale 2 give 1280x800 at (320,
    // 160).
    return {usable.x + (usable.width - width) / 2, usable.y + (usable.height - height) / 2, width,
            height};
}

PixelRect MonitorOf(std::span<const Monitor> monitors, const PixelRect& window,
                    const PixelRect& screen) {
    const PixelRect* best = nullptr;
    int64_t bestArea = 0;
    for (const Monitor& m : monitors) {
        const int64_t area = Intersection(m.bounds, window).Area();
        // Strictly greater: a tie keeps the earlier monitor, and no overlap leaves `best` null for
        // the search by distance.
        if (area > bestArea) {
            best = &m.bounds;
            bestArea = area;
        }
    }
    if (best != nullptr) {
        return *best;
    }
    const int64_t cx = int64_t{window.x} + window.width / 2;
    const int64_t cy = int64_t{window.y} + window.height / 2;
    int64_t nearest = INT64_MAX;
    for (const Monitor& m : monitors) {
        const int64_t d = DistanceSquared(m.bounds, cx, cy);
        if (!m.bounds.Empty() && d < nearest) {
            best = &m.bounds;
            nearest = d;
        }
    }
    return best != nullptr ? *best : screen;
}

WindowSize LargestWindow(std::span<const Monitor> monitors, const PixelRect& screen,
                         int32_t modeWidth, int32_t modeHeight) {
    WindowSize largest{screen.width, screen.height};
    if (std::any_of(monitors.begin(), monitors.end(),
                    [](const Monitor& m) { return !m.bounds.Empty(); })) {
        // Drops the screen's size, which may span several monitors. Width and height are then
        // maximised separately: 1920x1080 beside 1080x1920 gives 1920x1920.
        largest = {};
        for (const Monitor& m : monitors) {
            largest.width = std::max(largest.width, m.bounds.width);
            largest.height = std::max(largest.height, m.bounds.height);
        }
    }
    return {std::max(largest.width, modeWidth), std::max(largest.height, modeHeight)};
}
