// The program's own X11 client as a window system (window_system.h): one connection, one
// window, its image in memory shared with the server, the keys through xkbcommon-x11; no
// toolkit and no GL stack. A pause waits on the connection and on a timer set to its deadline,
// so that a frame wakes the program once.
#include <poll.h>

#include <cstdlib>
#include <optional>

#include "platform/window/window_system.h"
#include "platform/x11/client.h"

namespace {

// The client from the start to the stop. Never destroyed while it runs: the process may be
// ending because the display has gone.
std::optional<XClient> client;

// Every event already read, or waiting on the connection, handed to its part.
void TakeWaitingEvents(XClient& x) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x.connection)) {
        TakeEvent(x, *event);
        std::free(event);
    }
    ConnectionHolds(x);
}

// What the events gave the keyboard buffer, to the console.
void HandOver(XClient& x, WindowInput& input) {
    input.keystroke = input.keystroke || x.input.keystroke;
    input.ctrlBreak = input.ctrlBreak || x.input.ctrlBreak;
    x.input = WindowInput{};
}

// Sends what is queued. Once the first picture has gone, the keyboard is set up too: its
// keymap takes several answers of the server, which the picture need not wait for.
void Flush(XClient& x) {
    xcb_flush(x.connection);
    ConnectionHolds(x);
    if (x.wholeSent && !x.keyboard.started) {
        StartKeyboard(x);
        ConnectionHolds(x);
    }
}

void Stop() {
    if (client.has_value()) {
        XClient& x = *client;
        CloseWindow(x);
        StopKeyboard(x);
        Disconnect(x);
    }
    client.reset();
}

bool Start() {
    Stop();
    XClient& x = client.emplace();
    if (!x.pause.Open() || !Connect(x)) {
        Stop();
        return false;
    }
    return true;
}

bool Open(const VideoView& view) {
    XClient& x = *client;
    // A visual the program cannot write (an 8-bit screen): nothing can show the picture.
    if (!x.layout.has_value()) {
        return false;
    }
    x.view = view;
    x.painter.emplace(*x.layout, *view.palette);
    if (!OpenWindow(x)) {
        return false;
    }
    // From here the display is the program's screen.
    x.open = true;
    return true;
}

void Refresh(std::span<const PixelRect> changed) {
    XClient& x = *client;
    Present(x, changed);
    Flush(x);
}

void Poll(WindowInput& input) {
    XClient& x = *client;
    // Exposures wait for the next present: between frames video memory does not hold the
    // picture the window shows.
    TakeWaitingEvents(x);
    Flush(x);
    HandOver(x, input);
}

void WaitUntil(int64_t deadline, WindowInput& input) {
    XClient& x = *client;
    if (!x.pause.Arm(deadline)) {
        Poll(input);
        return;  // not expected of a valid timer; the console sleeps what is left
    }
    for (;;) {
        TakeWaitingEvents(x);
        Present(x, {});  // what the events exposed or resized, from the picture of this pause
        Flush(x);
        HandOver(x, input);
        // Events read while the client waited for an answer are queued already: the
        // connection would not wake the wait for them.
        if (xcb_generic_event_t* queued = xcb_poll_for_queued_event(x.connection)) {
            TakeEvent(x, *queued);
            std::free(queued);
            continue;
        }
        pollfd connection{xcb_get_file_descriptor(x.connection), POLLIN, 0};
        if (WaitForDescriptors({&connection, 1}, &x.pause) != WaitEnd::Descriptors) {
            return;
        }
    }
}

bool Gone() {
    return client.has_value() && client->lost;
}

}  // namespace

const WindowSystem& X11WindowSystem() {
    static const WindowSystem system{Start, Open, Refresh, Poll, WaitUntil, Stop, Gone};
    return system;
}
