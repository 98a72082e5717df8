// The program's own Wayland client as a window system (window_system.h): its connection,
// toplevel, keyboard and shared-memory buffers, without SDL and without a GL stack.
//
// Until the window is open, a connection that fails makes the start or the open fail: the
// desktop window reports no hardware when the compositor went, a graphics error after a line
// naming the protocol error it ended the connection with. Once the window is open, the
// display is the program's screen: its loss ends the program with one line that says why,
// through the console's ConsoleDisplayGone, which decides the status. Running out of
// descriptors for the connection, at the open or later, stops the program as the run-time
// does when it cannot open a file.
#include <string>
#include <vector>

#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "platform/console/console_text.h"
#include "platform/files/files.h"
#include "platform/graph/merge_rects.h"
#include "platform/wayland/client.h"
#include "platform/wayland/connection_failure.h"
#include "platform/wayland/shared_memory.h"
#include "platform/window/window_system.h"

namespace {

struct WaylandWindow {
    Client client;
    DeadlineTimer pause;
    std::vector<PixelRect> merged;  // the kernel's changed rectangles, fewer
    bool switching = false;         // full screen asked for or left, until its configure
};
WaylandWindow wayland;

// The lost connection's cause and its line; a lack of descriptors never returns.
ConnectionFailure FailureOfLost(std::string& line) {
    const ConnectionError e = LastError(wayland.client);
    const ConnectionFailure failure = ClassifyFailure(e.error);
    if (failure == ConnectionFailure::NoDescriptors) {
        RunError(IoTooManyFiles);
    }
    line = FailureLine(failure, wayland.client.displayName, e.interface, e.code, e.error);
    return failure;
}

[[noreturn]] void DisplayGone() {
    std::string line;
    FailureOfLost(line);
    ConsoleDisplayGone(line);
}

// Presents; a buffer that cannot be had for lack of descriptors stops the run. For lack of
// memory the picture shown stays until a buffer can be had again: the next refresh tries.
void ShowOrStop(Client& c) {
    if (!Present(c) && !c.presentWaiting &&
        BufferFailureOf(c.bufferError) == BufferFailure::Descriptors) {
        RunError(IoTooManyFiles);
    }
}

// What the listeners left for the program once a batch of events has been handled.
void AfterEvents(WindowInput& input) {
    Client& c = wayland.client;
    input.keystroke = input.keystroke || c.input.keystroke;
    input.ctrlBreak = input.ctrlBreak || c.input.ctrlBreak;
    c.input = WindowInput{};
    if (!FollowDecorationMode(c)) {
        DisplayGone();
    }
    if (c.commitNeeded) {
        wayland.switching = false;  // a configure came, the switch's or another's
    }
    if (c.toggleFullScreen) {
        c.toggleFullScreen = false;
        ToggleFullScreen(c);
        wayland.switching = true;
    }
    if (c.commitNeeded || c.presentWaiting || c.damage.Uncommitted().all) {
        ShowOrStop(c);
    }
    if (!Flush(c)) {
        DisplayGone();
    }
}

void Close() {
    Client& c = wayland.client;
    DestroyToplevel(c);
    Disconnect(c);
    wayland = WaylandWindow{};
}

bool Start() {
    Close();
    if (!wayland.pause.Open() || !Connect(wayland.client)) {
        Close();
        return false;
    }
    return true;
}

bool Open(const VideoView& view) {
    Client& c = wayland.client;
    c.view = view;
    MapPalette(c);
    c.damage.SetPicture(view.width, view.height);
    if (!CreateToplevel(c)) {
        return false;
    }
    // The first configure gives the window its size; its first buffer shows it.
    while (!c.configuredOnce) {
        if (Pump(c, nullptr, true) == Wake::Lost || !FollowDecorationMode(c)) {
            return false;
        }
    }
    // No buffer to be had when none is held: shared memory itself fails, and nothing could
    // show the picture.
    return Present(c) && Flush(c);
}

bool OpenWindow(const VideoView& view) {
    if (Open(view)) {
        return true;
    }
    const Client& c = wayland.client;
    std::string line;
    if (c.lost && FailureOfLost(line) != ConnectionFailure::Gone) {
        WriteErrorLineNow(line);  // before the graphics failure's line
    } else if (!c.lost && BufferFailureOf(c.bufferError) == BufferFailure::Descriptors) {
        RunError(IoTooManyFiles);
    }
    return false;
}

void Refresh(std::span<const PixelRect> changed) {
    Client& c = wayland.client;
    // A ball's erased and redrawn outlines are mostly the same pixels: one rectangle each.
    MergeOverlaps(changed, wayland.merged);
    c.damage.Change(wayland.merged);
    ShowOrStop(c);
    if (!Flush(c)) {
        DisplayGone();
    }
}

void Poll(WindowInput& input) {
    if (Pump(wayland.client, nullptr, false) == Wake::Lost) {
        DisplayGone();
    }
    AfterEvents(input);
}

// Whether a pause must wake for what the compositor sends as it comes: a present that waits
// for a buffer's release, a full-screen switch asked for and not yet configured, libdecor's
// frame, whose title bar and buttons follow the pointer, or a seat without a keyboard (one that
// comes must be taken at once, or its first keys go to no one). Otherwise what comes (the
// release of the buffer shown before, keys, the compositor's pings) waits for the pause's
// end, so that a frame wakes the program once.
bool WakeForEvents() {
    const Client& c = wayland.client;
    return c.presentWaiting || wayland.switching || c.decor != nullptr || c.keyboard == nullptr;
}

// One wait on the connection and on a timer set to the deadline itself: a pause wakes the
// program at its end, for the connection's hang-up, and for what the compositor sends where
// that cannot wait (WakeForEvents).
void WaitUntil(int64_t deadline, WindowInput& input) {
    if (!wayland.pause.Arm(deadline)) {
        Poll(input);
        return;  // not expected of a valid timer; the console sleeps what is left
    }
    for (;;) {
        const Wake wake = Pump(wayland.client, &wayland.pause, true, WakeForEvents());
        if (wake == Wake::Lost) {
            DisplayGone();
        }
        AfterEvents(input);
        if (wake == Wake::Timer) {
            break;
        }
    }
    // What came meanwhile, read without waiting.
    Poll(input);
}

void Stop() {
    Close();
}

bool OutOfMemory() {
    const Client& c = wayland.client;
    return !c.lost && BufferFailureOf(c.bufferError) == BufferFailure::Memory;
}

bool Gone() {
    return wayland.client.lost &&
           ClassifyFailure(LastError(wayland.client).error) == ConnectionFailure::Gone;
}

}  // namespace

const WindowSystem& WaylandWindowSystem() {
    static const WindowSystem system{.start = Start,
                                     .open = OpenWindow,
                                     .refresh = Refresh,
                                     .poll = Poll,
                                     .waitUntil = WaitUntil,
                                     .stop = Stop,
                                     .gone = Gone,
                                     .outOfMemory = OutOfMemory};
    return system;
}
