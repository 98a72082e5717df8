// Where the X11 window goes among the monitors: the one it opens on, its first place there,
// what full screen covers without a window manager, and the largest size it may take.
#include <gtest/gtest.h>

#include <vector>

#include "platform/x11/placement.h"

namespace {

// Checks window placement as plain arithmetic on rectangles, with no X server. Tables of monitors,
// pointer positions, work areas and windows go through the placement functions, and the resulting
// rectangle or size is compared exactly. The tests share one two-monitor layout, and Screen is the
// answer expected when the monitor list is empty.
constexpr int32_t ModeW = 640, ModeH = 480;
// Spans both monitors: 1280 + 1920 wide and as high as the taller one. The strip under the left
// monitor, from y = 1024 down, is on the screen but on no monitor.
const PixelRect Screen{0, 0, 3200, 1080};
// Side by side: 1280 x 1024 on the left, 1920 x 1080 on the right, the right one primary.
const Monitor Left{{0, 0, 1280, 1024}, false};
const Monitor Right{{1280, 0, 1920, 1080}, true};
const std::vector<Monitor> Two = {Left, Right};

// The point (100, 1050) lies in that strip, so the choice falls to the primary, or to the first in
// the list when none is primary. An empty monitor is passed over even though it is both first and
// primary.
TEST(X11Placement, OpensOnThePointersMonitorElseThePrimaryElseTheFirst) {
    const struct {
        const char* what;
        std::vector<Monitor> monitors;
        int32_t px, py;
        PixelRect want;
    } cases[] = {
        {"pointer on the left", Two, 100, 100, Left.bounds},
        {"pointer on the right", Two, 1280, 0, Right.bounds},
        {"pointer below the left one, on none", Two, 100, 1050, Right.bounds},
        {"no primary", {Left, {Right.bounds, false}}, 100, 1050, Left.bounds},
        {"an empty monitor is none", {{{0, 0, 0, 0}, true}, Left}, 5000, 5000, Left.bounds},
        {"no monitor: the screen", {}, 100, 100, Screen},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpeningMonitor(c.monitors, c.px, c.py, Screen), c.want) << c.what;
    }
}

// With a panel, 1050 / 480 allows twice the mode, and y is 30 + (1050 - 960) / 2 = 75. A height of
// 924 allows it only once. On a monitor smaller than the mode the centring goes negative: (600 -
// 640) / 2 = -20.
TEST(X11Placement, TheFirstWindowIsTheLargestWholeMultipleCentredOnTheMonitor) {
    const struct {
        const char* what;
        PixelRect monitor;
        PixelRect workArea;
        PixelRect want;
    } cases[] = {
        {"1280 x 1024", {0, 0, 1280, 1024}, {}, {0, 32, 1280, 960}},
        {"4K", {0, 0, 3840, 2160}, {}, {640, 120, 2560, 1920}},
        {"a monitor to the right", Right.bounds, {}, {1280 + 320, 60, 1280, 960}},
        {"a panel takes the top", {0, 0, 1920, 1080}, {0, 30, 1920, 1050}, {320, 75, 1280, 960}},
        {"a work area that leaves less than twice",
         {0, 0, 1280, 1024},
         {0, 100, 1280, 924},
         {320, 322, 640, 480}},
        {"a work area over other monitors only",
         Right.bounds,
         {0, 0, 1280, 1024},
         {1280 + 320, 60, 1280, 960}},
        {"a monitor smaller than the mode", {0, 0, 600, 400}, {}, {-20, -40, 640, 480}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpeningWindow(c.monitor, c.workArea, ModeW, ModeH), c.want) << c.what;
    }
}

// At x = 600 the window has 680 columns on the left monitor and 600 on the right; at x = 700 it
// has 580 and 700.
TEST(X11Placement, FullScreenCoversTheMonitorMostOfTheWindowIsOn) {
    const struct {
        const char* what;
        std::vector<Monitor> monitors;
        PixelRect window;
        PixelRect want;
    } cases[] = {
        {"inside the right one", Two, {1600, 60, 1280, 960}, Right.bounds},
        {"more on the left than the right", Two, {600, 0, 1280, 960}, Left.bounds},
        {"more on the right than the left", Two, {700, 0, 1280, 960}, Right.bounds},
        {"off every monitor: the nearest", Two, {100, 1040, 200, 20}, Left.bounds},
        {"no monitor: the screen", {}, {100, 100, 640, 480}, Screen},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MonitorOf(c.monitors, c.window, Screen), c.want) << c.what;
    }
}

TEST(X11Placement, TheLargestWindowIsTheLargestMonitorAndNoLessThanTheMode) {
    EXPECT_EQ(LargestWindow(Two, Screen, ModeW, ModeH), (WindowSize{1920, 1080}));
    EXPECT_EQ(LargestWindow({}, Screen, ModeW, ModeH), (WindowSize{3200, 1080}));
    const std::vector<Monitor> small = {{{0, 0, 600, 400}, true}};
    EXPECT_EQ(LargestWindow(small, Screen, ModeW, ModeH), (WindowSize{ModeW, ModeH}));
}

}  // namespace
