// The window: made on the monitor it opens on at the largest whole multiple of the mode that
// fits there, centred, never below the mode nor above the largest monitor; kept within that as
// it is resized.
#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>

#include "platform/x11/client.h"
#include "platform/x11/properties.h"

namespace {

// What the desktop gives for placing a window, asked for at once.
struct Surroundings {
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    PixelRect workArea;  // of the current desktop; empty when no window manager tells it
};

// Four values of a CARDINAL property from index `first`, as a rectangle; empty when it has none.
PixelRect RectOf(xcb_get_property_reply_t* reply, uint32_t first) {
    if (reply == nullptr || reply->type != XCB_ATOM_CARDINAL || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    const auto count = static_cast<uint32_t>(xcb_get_property_value_length(reply) / 4);
    if (count < first + 4) {
        return {};
    }
    return {static_cast<int32_t>(values[first]), static_cast<int32_t>(values[first + 1]),
            static_cast<int32_t>(values[first + 2]), static_cast<int32_t>(values[first + 3])};
}

void ReadMonitors(XClient& x, xcb_randr_get_monitors_reply_t* reply) {
    x.monitors.clear();
    if (reply == nullptr) {
        return;
    }
    for (auto m = xcb_randr_get_monitors_monitors_iterator(reply); m.rem > 0;
         xcb_randr_monitor_info_next(&m)) {
        x.monitors.push_back(
            {{m.data->x, m.data->y, m.data->width, m.data->height}, m.data->primary != 0});
    }
}

Surroundings AskSurroundings(XClient& x) {
    xcb_connection_t* c = x.connection;
    const xcb_window_t root = x.screen->root;
    const bool randr = x.extensions.randrMonitors;
    const auto monitors =
        randr ? xcb_randr_get_monitors(c, root, 1) : xcb_randr_get_monitors_cookie_t{};
    const auto pointer = xcb_query_pointer(c, root);
    const auto desktop =
        xcb_get_property(c, 0, root, x.atoms.netCurrentDesktop, XCB_ATOM_CARDINAL, 0, 1);
    const auto area = xcb_get_property(c, 0, root, x.atoms.netWorkarea, XCB_ATOM_CARDINAL, 0, 256);
    Surroundings s;
    if (randr) {
        xcb_randr_get_monitors_reply_t* reply = ReplyOf(x, xcb_randr_get_monitors_reply, monitors);
        ReadMonitors(x, reply);
        std::free(reply);
    }
    if (xcb_query_pointer_reply_t* reply = ReplyOf(x, xcb_query_pointer_reply, pointer)) {
        s.pointerX = reply->root_x;
        s.pointerY = reply->root_y;
        std::free(reply);
    }
    xcb_get_property_reply_t* current = ReplyOf(x, xcb_get_property_reply, desktop);
    xcb_get_property_reply_t* areas = ReplyOf(x, xcb_get_property_reply, area);
    // The work area of the current desktop: four values a desktop.
    const uint32_t which =
        current != nullptr && current->format == 32 && xcb_get_property_value_length(current) >= 4
            ? *static_cast<const uint32_t*>(xcb_get_property_value(current))
            : 0;
    s.workArea = which < 64 ? RectOf(areas, 4 * which) : PixelRect{};
    std::free(current);
    std::free(areas);
    return s;
}

void CreateGraphics(XClient& x) {
    x.gc = xcb_generate_id(x.connection);
    const uint32_t noExposures = 0;
    xcb_create_gc(x.connection, x.gc, x.window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
}

}  // namespace

bool OpenWindow(XClient& x) {
    const PixelRect screen{0, 0, x.screen->width_in_pixels, x.screen->height_in_pixels};
    const Surroundings s = AskSurroundings(x);
    const PixelRect monitor = OpeningMonitor(x.monitors, s.pointerX, s.pointerY, screen);
    const PixelRect place = OpeningWindow(monitor, s.workArea, x.view.width, x.view.height);
    x.largest = LargestWindow(x.monitors, screen, x.view.width, x.view.height);
    x.geometry = place;
    x.window = xcb_generate_id(x.connection);
    const uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                            XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                            XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_KEYMAP_STATE |
                            XCB_EVENT_MASK_PROPERTY_CHANGE;
    const uint32_t values[] = {x.screen->black_pixel, events};
    xcb_create_window(x.connection, XCB_COPY_FROM_PARENT, x.window, x.screen->root,
                      static_cast<int16_t>(place.x), static_cast<int16_t>(place.y),
                      static_cast<uint16_t>(place.width), static_cast<uint16_t>(place.height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, x.screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    SetWindowProperties(x, place);
    CreateGraphics(x);
    xcb_map_window(x.connection, x.window);
    return xcb_flush(x.connection) > 0 && ConnectionHolds(x);
}

void WindowConfigured(XClient& x, const PixelRect& geometry) {
    const bool resized = geometry.width != x.geometry.width || geometry.height != x.geometry.height;
    x.geometry = geometry;
    if (!resized) {
        return;
    }
    x.whole = true;
    // Without a window manager any client can resize the window: one larger than any monitor
    // is given back its largest size before anything is shown at this one.
    if (geometry.width > x.largest.width || geometry.height > x.largest.height) {
        const uint32_t size[] = {
            static_cast<uint32_t>(std::min(geometry.width, x.largest.width)),
            static_cast<uint32_t>(std::min(geometry.height, x.largest.height))};
        xcb_configure_window(x.connection, x.window,
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    }
}

void CloseWindow(XClient& x) {
    if (x.connection == nullptr) {
        return;
    }
    x.image.Free(x.connection);
    if (x.window != 0) {
        xcb_destroy_window(x.connection, x.window);
    }
    if (x.hiddenCursor != 0) {
        xcb_free_cursor(x.connection, x.hiddenCursor);
    }
    if (x.gc != 0) {
        xcb_free_gc(x.connection, x.gc);
    }
    xcb_flush(x.connection);
    x.window = x.gc = x.hiddenCursor = 0;
}
