#pragma once
// The program's own X11 client, as its parts share it: one XClient for the process, made by the
// window system (x11_window.cpp) and handed to every part, in this order: Connect
// (connection.cpp) at the start; OpenWindow (toplevel.cpp) at the window's open; then Present
// (present.cpp) at each refresh and wherever the window needs it, StartKeyboard (keyboard.cpp)
// once the first picture has gone, and TakeEvent (events.cpp) for each event of every poll and
// pause; at the stop CloseWindow, StopKeyboard, then Disconnect.
//
// Until the window is open, a connection that fails makes the start or the open fail, and the
// desktop window reports no hardware. Once it is open, the display is the program's screen: its
// loss ends the program through the console (ConsoleDisplayGone) with a line that names it, and
// status 1; so does an X error the program did not expect, with the server's report.
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/graph/picture.h"
#include "platform/window/deadline_wait.h"
#include "platform/window/window.h"
#include "platform/x11/key_repeats.h"
#include "platform/x11/pixel_layout.h"
#include "platform/x11/placement.h"
#include "platform/x11/shared_image.h"

struct XAtoms {
    xcb_atom_t wmProtocols = 0;
    xcb_atom_t wmDeleteWindow = 0;
    xcb_atom_t utf8String = 0;
    xcb_atom_t netWmName = 0;
    xcb_atom_t netWmIcon = 0;
    xcb_atom_t netWmPid = 0;
    xcb_atom_t netWmState = 0;
    xcb_atom_t netWmStateFullscreen = 0;
    xcb_atom_t netWmWindowType = 0;
    xcb_atom_t netWmWindowTypeNormal = 0;
    xcb_atom_t netSupportingWmCheck = 0;
    xcb_atom_t netWorkarea = 0;
    xcb_atom_t netCurrentDesktop = 0;
};

// What the server offers beyond the core protocol; 0 where it lacks an extension.
struct XExtensions {
    uint8_t shmOpcode = 0;  // also 0 on a connection that is not local: nothing can be shared
    uint8_t shmFirstError = 0;
    uint8_t randrOpcode = 0;
    bool randrMonitors = false;  // RandR 1.5: the server lists its monitors
    uint8_t xkbOpcode = 0;
    uint8_t xkbFirstEvent = 0;
};

// The modifiers and groups of the keyboard as the server's last state event gave them.
struct XKeyboardState {
    uint8_t baseMods = 0;
    uint8_t latchedMods = 0;
    uint8_t lockedMods = 0;
    int16_t baseGroup = 0;
    int16_t latchedGroup = 0;
    uint8_t lockedGroup = 0;
};

struct XKeyboard {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    int32_t device = -1;  // the core keyboard's, while the keymap is the server's
    bool started = false;
    std::optional<XKeyboardState> told;  // since the first state event
    KeyRepeats repeats;
};

struct XClient {
    // --- The connection (connection.cpp) ---
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    std::string displayName;  // as the user gave it, for the line when it breaks
    bool lost = false;        // the connection failed before the window was open
    bool open = false;        // the window is the program's screen
    XAtoms atoms;
    XExtensions extensions;
    std::optional<PixelLayout> layout;  // of the screen's own visual, when the program can write it

    // --- The window (toplevel.cpp) ---
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    xcb_cursor_t hiddenCursor = 0;
    std::vector<Monitor> monitors;
    WindowSize largest;  // no window is larger than the largest monitor
    PixelRect geometry;  // as last configured (on the root window where no manager frames it)
    PixelRect windowed;  // where the window was before it covered its monitor
    // ByManager: as the window manager's state for the window last said.
    enum class FullScreen { Off, ByManager, Covering } fullScreen = FullScreen::Off;

    // --- The keyboard (keyboard.cpp) ---
    XKeyboard keyboard;
    WindowInput input;  // what the events gave, until the poll or pause hands it over

    // --- The picture (present.cpp, shared_image.cpp) ---
    VideoView view;
    std::optional<PixelPainter> painter;
    SharedImage image;
    bool shown = false;              // mapped: what is put reaches the screen
    bool whole = true;               // the next present paints the whole window
    std::vector<PixelRect> exposed;  // exposed since the last present, in window pixels
    std::vector<PixelRect> areas;    // one present's areas in window pixels
    std::vector<PixelRect> merged;   // and merged
    uint32_t wholeSequence = 0;      // the request of the last whole put
    bool wholeSent = false;

    // --- The pause (x11_window.cpp) ---
    DeadlineTimer pause;
};

// connection.cpp: connects to the display DISPLAY names and learns what the window needs.
// False, with nothing left connected, when there is none or it cannot show the picture.
bool Connect(XClient& x);
void Disconnect(XClient& x);
// Checks the connection after the client has used it: once the window is open, a broken one
// ends the program; before, it marks the client lost. False when the connection is broken.
bool ConnectionHolds(XClient& x);
// An error event the program did not expect: its report, and the end of the program.
[[noreturn]] void UnexpectedError(const XClient& x, const xcb_generic_error_t& error);
// The reply of `cookie` by `get` (an xcb_..._reply function), or null; what it failed with is
// dropped.
template <typename Reply, typename Cookie>
Reply* ReplyOf(XClient& x, Reply* (*get)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
               Cookie cookie) {
    xcb_generic_error_t* error = nullptr;
    Reply* reply = get(x.connection, cookie, &error);
    std::free(error);
    return reply;
}

// toplevel.cpp: makes the window for `x.view` on the monitor it opens on, with its names, icon,
// size hints and protocols, and maps it. False when it cannot be made.
bool OpenWindow(XClient& x);
// After a ConfigureNotify: the window's new place and size. A size beyond the largest allowed
// is given back; the next present paints everything when the size changed.
void WindowConfigured(XClient& x, const PixelRect& geometry);
void CloseWindow(XClient& x);

// full_screen.cpp: Alt+Enter's (KeyDown's) switch; and after a PropertyNotify of the window's
// _NET_WM_STATE, the full screen the window manager has given it.
void ToggleFullScreen(XClient& x);
void WindowStateChanged(XClient& x);

// keyboard.cpp: the keymap and state of the server's core keyboard (xkbcommon-x11), kept up
// to date by the XKB events it selects. Until it starts (or where the server has no XKB), a key
// is read by its code alone.
void StartKeyboard(XClient& x);
// Takes an XKB event (of the extension's first event); false for any other.
bool TakeKeyboardEvent(XClient& x, const xcb_generic_event_t& event);
// A key press through the key rule into `x.input`; Alt+Enter toggles full screen.
void KeyDown(XClient& x, const xcb_key_press_event_t& key);
void KeyUp(XClient& x, const xcb_key_release_event_t& key);
// The keys held when the window gets the focus (KeymapNotify).
void KeysHeld(XClient& x, const xcb_keymap_notify_event_t& keys);
void StopKeyboard(XClient& x);

// events.cpp: one event of the connection, handed to its part. Exposures are kept for the next
// present.
void TakeEvent(XClient& x, const xcb_generic_event_t& event);

// present.cpp: shows what changed since the last present (`changed`, in picture pixels) and
// what was exposed, or everything where the window needs it. Nothing goes before the window is
// shown.
void Present(XClient& x, std::span<const PixelRect> changed);
