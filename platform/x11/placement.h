#pragma once
// Where the X11 window goes: the monitor it opens on, its first size and place there, the
// largest size it may take, and what full screen covers without a window manager. The window
// (toplevel.cpp) asks at its open and at each Alt+Enter, with the monitors RandR lists. Pure.
#include <span>

#include "platform/graph/picture.h"

struct WindowSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const WindowSize&) const = default;
};

struct Monitor {
    PixelRect bounds;  // on the screen
    bool primary = false;
};

// The monitor the window opens on: the one the pointer is on, else the primary one, else the
// first; the whole screen when there is no monitor.
PixelRect OpeningMonitor(std::span<const Monitor> monitors, int32_t pointerX, int32_t pointerY,
                         const PixelRect& screen);

// The window's first place on `monitor`: the largest whole multiple of the mode that fits
// the part of it the work area leaves (`workArea`, empty when the desktop gives none), at least
// once, centred there.
PixelRect OpeningWindow(const PixelRect& monitor, const PixelRect& workArea, int32_t modeWidth,
                        int32_t modeHeight);

// The monitor most of `window` is on (the one its centre is nearest, when it is on none): what
// full screen covers where no window manager does it.
PixelRect MonitorOf(std::span<const Monitor> monitors, const PixelRect& window,
                    const PixelRect& screen);

// The largest size the window may take: that of the largest monitor (the screen's when there is
// none), never less than the mode.
WindowSize LargestWindow(std::span<const Monitor> monitors, const PixelRect& screen,
                         int32_t modeWidth, int32_t modeHeight);
