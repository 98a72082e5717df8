// The connection's events, each handed to the part it concerns: exposures and the window's
// size and state to the picture, keys to the keyboard, the close request to the keyboard
// buffer. An error event is one the program did not expect: it ends the program.
#include <cstdint>
#include <cstdlib>

#include "platform/x11/client.h"
#include "platform/x11/request_order.h"

namespace {

// `sequence`: the event's number in full, as the connection library gives it.
void TakeExpose(XClient& x, const xcb_expose_event_t& e, uint32_t sequence) {
    x.shown = true;
    // What was exposed before the last whole put reached the server, that put has painted.
    if (x.wholeSent && CameBefore(sequence, x.wholeSequence)) {
        return;
    }
    x.exposed.push_back({e.x, e.y, e.width, e.height});
}

// Another client destroyed the window (only another can): the run ends as it would at the next
// put, with the server's report of the request it refuses.
void TakeDestroy(XClient& x, const xcb_destroy_notify_event_t& d) {
    if (d.window != x.window) {
        return;
    }
    xcb_generic_error_t* error = nullptr;
    std::free(
        xcb_get_geometry_reply(x.connection, xcb_get_geometry(x.connection, x.window), &error));
    if (error != nullptr) {
        UnexpectedError(x, *error);
    }
}

void TakeClientMessage(XClient& x, const xcb_client_message_event_t& m) {
    // The close button, or the desktop asking the program to quit: a keystroke.
    if (m.type == x.atoms.wmProtocols && m.format == 32 &&
        m.data.data32[0] == x.atoms.wmDeleteWindow) {
        x.input.keystroke = true;
    }
}

}  // namespace

void TakeEvent(XClient& x, const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7F) {
        case 0:
            UnexpectedError(x, reinterpret_cast<const xcb_generic_error_t&>(event));
        case XCB_EXPOSE:
            TakeExpose(x, reinterpret_cast<const xcb_expose_event_t&>(event), event.full_sequence);
            break;
        case XCB_CONFIGURE_NOTIFY: {
            const auto& c = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (c.window == x.window) {
                WindowConfigured(x, {c.x, c.y, c.width, c.height});
            }
            break;
        }
        case XCB_MAP_NOTIFY:
            x.shown = true;
            break;
        case XCB_UNMAP_NOTIFY:
            x.shown = false;
            break;
        case XCB_DESTROY_NOTIFY:
            TakeDestroy(x, reinterpret_cast<const xcb_destroy_notify_event_t&>(event));
            break;
        case XCB_KEY_PRESS:
            KeyDown(x, reinterpret_cast<const xcb_key_press_event_t&>(event));
            break;
        case XCB_KEY_RELEASE:
            KeyUp(x, reinterpret_cast<const xcb_key_release_event_t&>(event));
            break;
        case XCB_KEYMAP_NOTIFY:
            KeysHeld(x, reinterpret_cast<const xcb_keymap_notify_event_t&>(event));
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (p.window == x.window && p.atom == x.atoms.netWmState) {
                WindowStateChanged(x);
            }
            break;
        }
        case XCB_CLIENT_MESSAGE:
            TakeClientMessage(x, reinterpret_cast<const xcb_client_message_event_t&>(event));
            break;
        default:
            TakeKeyboardEvent(x, event);
            break;
    }
}
