// Alt+Enter's full screen: asked of the window manager (_NET_WM_STATE_FULLSCREEN) where one
// runs, otherwise the window itself moved and sized over its monitor, and back. Under a
// manager the window is in full screen when the manager's state for it says so, whoever asked
// (a pager, the desktop's own shortcut, or a request the manager refused): each Alt+Enter asks
// for the other state than that one. The cursor is hidden while it is full screen.
//
// The window does not ask the compositor to stop compositing it in full screen
// (_NET_WM_BYPASS_COMPOSITOR): a few small puts a second cost a compositor nothing, and some
// stop compositing the whole desktop for such a window, which flickers at every Alt+Enter.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/x11/client.h"

namespace {

// The window named by `window`'s _NET_SUPPORTING_WM_CHECK, or none (also when `window` is gone).
xcb_window_t CheckWindow(XClient& x, xcb_window_t window) {
    const auto cookie = xcb_get_property(x.connection, 0, window, x.atoms.netSupportingWmCheck,
                                         XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t* reply = ReplyOf(x, xcb_get_property_reply, cookie);
    xcb_window_t named = XCB_WINDOW_NONE;
    if (reply != nullptr && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
        xcb_get_property_value_length(reply) == 4) {
        named = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return named;
}

// True when the root names a window that names itself, so that a property a window manager
// left behind when it went does not count.
bool WindowManagerRuns(XClient& x) {
    const xcb_window_t named = CheckWindow(x, x.screen->root);
    return named != XCB_WINDOW_NONE && CheckWindow(x, named) == named;
}

// A cursor with no pixel shown: a one-pixel mask left clear.
xcb_cursor_t MakeHiddenCursor(XClient& x) {
    xcb_connection_t* c = x.connection;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 1, pixmap, x.window, 1, 1);
    const xcb_gcontext_t clear = xcb_generate_id(c);
    const uint32_t zero = 0;
    xcb_create_gc(c, clear, pixmap, XCB_GC_FOREGROUND, &zero);
    const xcb_rectangle_t all{0, 0, 1, 1};
    xcb_poly_fill_rectangle(c, pixmap, clear, 1, &all);
    xcb_free_gc(c, clear);
    const xcb_cursor_t cursor = xcb_generate_id(c);
    xcb_create_cursor(c, cursor, pixmap, pixmap, 0, 0, 0, 0, 0, 0, 0, 0);
    xcb_free_pixmap(c, pixmap);
    return cursor;
}

void ShowCursor(XClient& x, bool shown) {
    if (!shown && x.hiddenCursor == 0) {
        x.hiddenCursor = MakeHiddenCursor(x);
    }
    const uint32_t cursor = shown ? uint32_t{XCB_CURSOR_NONE} : x.hiddenCursor;
    xcb_change_window_attributes(x.connection, x.window, XCB_CW_CURSOR, &cursor);
}

void AskManager(XClient& x, bool fullScreen) {
    enum : uint32_t { Remove = 0, Add = 1, FromAnApplication = 1 };
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = x.window;
    message.type = x.atoms.netWmState;
    message.data.data32[0] = fullScreen ? Add : Remove;
    message.data.data32[1] = x.atoms.netWmStateFullscreen;
    message.data.data32[3] = FromAnApplication;
    xcb_send_event(x.connection, 0, x.screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
}

void Place(XClient& x, const PixelRect& where, bool raise) {
    const uint32_t values[] = {static_cast<uint32_t>(where.x), static_cast<uint32_t>(where.y),
                               static_cast<uint32_t>(where.width),
                               static_cast<uint32_t>(where.height), XCB_STACK_MODE_ABOVE};
    uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                    XCB_CONFIG_WINDOW_HEIGHT;
    if (raise) {
        mask |= XCB_CONFIG_WINDOW_STACK_MODE;
    }
    xcb_configure_window(x.connection, x.window, mask, values);
}

// The full-screen state the window manager has set on the window (_NET_WM_STATE).
bool ManagerSaysFullScreen(XClient& x) {
    const auto cookie =
        xcb_get_property(x.connection, 0, x.window, x.atoms.netWmState, XCB_ATOM_ATOM, 0, 64);
    xcb_get_property_reply_t* reply = ReplyOf(x, xcb_get_property_reply, cookie);
    bool full = false;
    if (reply != nullptr && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const auto count = static_cast<size_t>(xcb_get_property_value_length(reply)) / 4;
        full = std::find(states, states + count, x.atoms.netWmStateFullscreen) != states + count;
    }
    std::free(reply);
    return full;
}

void Become(XClient& x, XClient::FullScreen state) {
    if (state != x.fullScreen) {
        x.fullScreen = state;
        ShowCursor(x, state == XClient::FullScreen::Off);
        x.whole = true;
    }
}

}  // namespace

void ToggleFullScreen(XClient& x) {
    if (x.fullScreen == XClient::FullScreen::Covering) {
        Place(x, x.windowed, false);
        Become(x, XClient::FullScreen::Off);
    } else if (WindowManagerRuns(x)) {
        // The state changes when the manager says so (WindowStateChanged).
        AskManager(x, x.fullScreen == XClient::FullScreen::Off);
    } else {
        // Nobody would carry out the request: the window covers its monitor itself.
        const PixelRect screen{0, 0, x.screen->width_in_pixels, x.screen->height_in_pixels};
        x.windowed = x.geometry;
        Place(x, MonitorOf(x.monitors, x.geometry, screen), true);
        Become(x, XClient::FullScreen::Covering);
    }
}

void WindowStateChanged(XClient& x) {
    if (x.fullScreen != XClient::FullScreen::Covering) {
        Become(x, ManagerSaysFullScreen(x) ? XClient::FullScreen::ByManager
                                           : XClient::FullScreen::Off);
    }
}
