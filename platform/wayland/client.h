#pragma once
// The program's own Wayland client, as its parts share it: one Client for the process, made by
// the window system (wayland_window.cpp) and handed to every part, in this order:
// Connect (connection.cpp) at the start; CreateToplevel (toplevel.cpp) at the window's open,
// then Present (present.cpp) whenever the picture changes or the compositor asks; Pump
// (events.cpp) in every poll and pause, which runs the listeners of connection.cpp, seat.cpp,
// toplevel.cpp and buffers.cpp; at the stop DestroyToplevel, then Disconnect.
//
// Every object of the program's own is on a queue of its own, so that no other reader of the
// connection can run its listeners; libdecor's objects are on the connection's default queue.
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fractional-scale-v1-client-protocol.h"
#include "platform/graph/picture.h"
#include "platform/wayland/buffer_damage.h"
#include "platform/wayland/sizing.h"
#include "platform/window/deadline_wait.h"
#include "platform/window/window.h"
#include "platform/window/window_names.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

struct libdecor;
struct libdecor_frame;
struct wl_cursor_theme;

struct Client;

struct Output {
    Client* client = nullptr;
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    uint32_t name = 0;  // the global's
    Extent mode;        // device pixels
    Extent logical;     // surface units, where xdg-output tells them
    int32_t wholeScale = 1;
};

struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    uint32_t* pixels = nullptr;  // XRGB8888, size.width pixels a row
    size_t bytes = 0;
    Extent size;
    bool busy = false;     // attached, and not yet released by the compositor
    uint64_t written = 0;  // the Client::writes it was last brought up to date at; 0: never
};

struct Client {
    // --- The connection (connection.cpp) ---
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    std::string displayName;  // as the user knows it, for the message when it goes
    bool lost = false;        // the connection failed: nothing more can be sent or read
    int failure = 0;          // the errno it failed with, as the program saw it
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    wl_seat* seat = nullptr;
    zxdg_decoration_manager_v1* decorationManager = nullptr;
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractionalScaleManager = nullptr;
    zxdg_output_manager_v1* xdgOutputManager = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;

    // --- The seat (seat.cpp) ---
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keyState = nullptr;
    uint32_t pointerSerial = 0;  // of the pointer's entry into the window, while it is in it
    bool pointerInside = false;
    wl_cursor_theme* cursorTheme = nullptr;
    wl_surface* cursorSurface = nullptr;
    int32_t cursorScale = 0;
    // What the listeners saw, until the next poll or pause hands it over.
    WindowInput input;
    bool toggleFullScreen = false;

    // --- The toplevel (toplevel.cpp) ---
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractionalScale = nullptr;
    libdecor* decor = nullptr;
    libdecor_frame* frame = nullptr;
    std::vector<const Output*> entered;  // the outputs the surface is on
    int32_t preferredScale = 0;          // the compositor's fractional scale; 0 when not told
    Configures configures;               // what the compositor's configures left
    bool fullScreen = false;             // as last configured
    Extent bounds;                       // the compositor's bounds for the window; zero: none
    Extent toplevelSize;                 // the toplevel's configure, until its surface's
    bool toplevelFullScreen = false;
    bool toplevelFloating = true;
    bool configuredOnce = false;
    bool commitNeeded = false;     // a configure was acknowledged and waits for its commit
    bool clientSideAsked = false;  // the compositor answered so, for a toplevel not yet remade
    bool framesItself = false;     // the compositor draws no frame: libdecor's, or none
    Extent minimum;                // as last given to the compositor

    // --- The picture and its buffers (present.cpp, buffers.cpp) ---
    VideoView view;
    MappedPalette mapped{};
    int32_t scale = ScaleUnit;
    Extent units;           // the surface's size
    Extent ownUnits;        // the window's own size, as last laid out (a fallback's)
    Extent committedUnits;  // the surface's size as last committed with a buffer
    BufferLayout layout;
    int32_t bufferScale = 1;  // as the surface was last committed with
    Extent destination;       // the viewport's, as last set; zero while unset
    BufferDamage damage;
    std::array<ShmBuffer, BufferDamage::MaxBuffers> buffers;
    bool presentWaiting = false;  // every buffer was held: present once one is released
    uint64_t writes = 0;          // buffers brought up to date so far
    // Draw's own: what the buffer drawn lacks, merged; and what the last commit changed in
    // the picture, where it was not everything (lastCommitKnown).
    std::vector<PixelRect> lacking;
    std::vector<PixelRect> lastCommit;
    bool lastCommitKnown = false;
    int bufferError = 0;  // the errno of the last buffer that could not be made
    // The layout and size of the last commit, which a layout whose buffer cannot be had falls
    // back to; and that buffer's size, not tried again.
    BufferLayout shownLayout;
    Extent shownUnits;
    Extent refused;
};

// Destroys `object`, if any, with `destroy`, and forgets it.
template <typename T, typename R>
void Drop(T*& object, R (*destroy)(T*)) {
    if (object != nullptr) {
        destroy(object);
        object = nullptr;
    }
}

// connection.cpp: connects to the compositor WAYLAND_DISPLAY names and binds what the window
// needs. False, with nothing left connected, when there is no such compositor or it lacks
// what is needed.
bool Connect(Client& c);
void Disconnect(Client& c);
// The scale and the size in device pixels of the output the window is on (before it is on
// one, of the first output; 1 and the picture's size when there is none).
int32_t WindowScale(const Client& c);
Extent WindowOutputSize(const Client& c);
const Output* FindOutput(const Client& c, const wl_output* output);

// events.cpp: runs every listener for what has been read, sends what is queued, then waits
// until more comes or the deadline `timer` was armed with passes (null: no deadline); with
// `block` false it only reads what is there. With `forEvents` false, what the compositor sends
// does not end the wait (it is read at the next pump that is for events): only the deadline,
// or the connection's hang-up or failure. Marks the client lost when the connection fails.
enum class Wake { Events, Timer, Lost };
Wake Pump(Client& c, const DeadlineTimer* timer, bool block, bool forEvents = true);
// Sends what is queued without waiting; false when the connection failed.
bool Flush(Client& c);
// After the connection failed: the errno it failed with (EPROTO for a protocol error, whose
// interface, empty where unknown, and code come with it).
struct ConnectionError {
    int error = 0;
    std::string interface;
    uint32_t code = 0;
};
ConnectionError LastError(const Client& c);

// seat.cpp: the keyboard and the pointer of the compositor's first seat.
extern const wl_seat_listener SeatListener;
void UpdateCursor(Client& c);
void ReleaseSeat(Client& c);

// toplevel.cpp: the window's surface as a toplevel, decorated by the compositor, by libdecor,
// or not at all. False when the compositor cannot give one.
bool CreateToplevel(Client& c);
// Recomputes the surface's size and buffer layout from the configured size, the output and
// the scale; the next present redraws everything when they changed.
void Relayout(Client& c);
// After an output changed its mode or scale, or the window moved to outputs of another.
void OutputsChanged(Client& c);
// After events were handled: where the compositor answered that the window draws its own
// frame, the toplevel is made anew with libdecor's (or none, without a plugin for it).
// False when the compositor cannot give one.
bool FollowDecorationMode(Client& c);
void ToggleFullScreen(Client& c);
void DestroyToplevel(Client& c);

// buffers.cpp: the index of a buffer of `size` the compositor does not hold, made if need be;
// BuffersHeld when every one is held, NoBuffer when none can be made (c.bufferError says why).
constexpr int BuffersHeld = -1;
constexpr int NoBuffer = -2;
int FreeBuffer(Client& c, Extent size);
void DropStaleBuffers(Client& c);
void DestroyBuffers(Client& c);

// present.cpp: maps the palette; then shows what changed since the last commit, or commits
// the acknowledged configure alone when nothing changed. Where no buffer of the window's
// size can be had, the window takes the size of the last commit, or its own size, or the
// picture's once, the first of them whose buffer can be had. False when nothing could be
// shown: every buffer held (c.presentWaiting) or none to be had (c.bufferError).
void MapPalette(Client& c);
bool Present(Client& c);
