#pragma once
// One window system the desktop window runs on, each in a folder of its own: the program's own
// Wayland client (platform/wayland), X11 and the Linux console. desktop.cpp holds their table,
// starts them in the order display_choice.h gives, keeps the first that starts and opens its
// window (one whose open fails is stopped, and the next is tried), and passes it every display
// call and the console's window calls, in this order: start, open, then refresh, poll and
// waitUntil as the program runs, and stop.
//
// What they share lives beside this header: the title and app id (window_names.h), the key
// rule on xkbcommon's keymaps (xkb_key.h) and a key press's effect (key_press.h), the pause's
// wait on a descriptor and a timer (deadline_wait.h), the environment's variables
// (environment.h); and in platform/graph, the merge of the changed rectangles (merge_rects.h).
// No window system includes another's headers.
#include <cstdint>
#include <span>

#include "platform/graph/picture.h"
#include "platform/window/window.h"

// What a window system does, as its functions. Plain pointers, not virtual calls: they run
// while the program starts, where a sanitizer's check of a virtual call may not have the
// descriptors it needs.
struct WindowSystem {
    // Connects to a real display. False when there is none; nothing stays connected then.
    bool (*start)();
    // Opens the window for `view` and shows the whole picture. False when the window or a way
    // to show it cannot be had; the connection stays until stop.
    bool (*open)(const VideoView& view);
    // DisplayRefresh's work: shows what changed, or more where the window needs it.
    void (*refresh)(std::span<const PixelRect> changed);
    void (*poll)(WindowInput& input);
    void (*waitUntil)(int64_t deadline, WindowInput& input);
    // Closes the window, if open, and the connection.
    void (*stop)();
    // After an open that failed: true when it failed because the display went away. Null
    // where the system cannot tell.
    bool (*gone)() = nullptr;
    // After an open that failed: true when the display is there but the program may not use
    // it (no permission, or another program holds it). Null where the system cannot tell.
    bool (*denied)() = nullptr;
    // After an open that failed: true when it failed for want of memory for the picture (the
    // window's buffers). Null where the system cannot tell.
    bool (*outOfMemory)() = nullptr;
};

// Each system is one set of functions for the whole process, defined in its own folder: one
// row each of desktop.cpp's table.
const WindowSystem& WaylandWindowSystem();
const WindowSystem& X11WindowSystem();
const WindowSystem& KmsWindowSystem();
