// The connection to the X server: what the window needs to know of it (its atoms, its
// extensions, the screen's visual), and the end of the program when it breaks or refuses a
// request once the window is open, through the console (ConsoleDisplayGone), which decides
// the status.
#include <sys/socket.h>
#include <xcb/randr.h>
#include <xcb/shm.h>

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "platform/window/environment.h"

#include "platform/x11/client.h"
#include "platform/x11/x_display_name.h"
#include "platform/x11/x_error_text.h"

namespace {

// Every atom the window uses, asked for at once: one wait for all the answers.
void InternAtoms(XClient& x) {
    XAtoms& a = x.atoms;
    const std::array<std::pair<std::string_view, xcb_atom_t*>, 13> names = {{
        {"WM_PROTOCOLS", &a.wmProtocols},
        {"WM_DELETE_WINDOW", &a.wmDeleteWindow},
        {"UTF8_STRING", &a.utf8String},
        {"_NET_WM_NAME", &a.netWmName},
        {"_NET_WM_ICON", &a.netWmIcon},
        {"_NET_WM_PID", &a.netWmPid},
        {"_NET_WM_STATE", &a.netWmState},
        {"_NET_WM_STATE_FULLSCREEN", &a.netWmStateFullscreen},
        {"_NET_WM_WINDOW_TYPE", &a.netWmWindowType},
        {"_NET_WM_WINDOW_TYPE_NORMAL", &a.netWmWindowTypeNormal},
        {"_NET_SUPPORTING_WM_CHECK", &a.netSupportingWmCheck},
        {"_NET_WORKAREA", &a.netWorkarea},
        {"_NET_CURRENT_DESKTOP", &a.netCurrentDesktop},
    }};
    std::array<xcb_intern_atom_cookie_t, names.size()> cookies;
    for (size_t i = 0; i < names.size(); ++i) {
        cookies[i] = xcb_intern_atom(x.connection, 0, static_cast<uint16_t>(names[i].first.size()),
                                     names[i].first.data());
    }
    for (size_t i = 0; i < names.size(); ++i) {
        xcb_intern_atom_reply_t* reply = ReplyOf(x, xcb_intern_atom_reply, cookies[i]);
        *names[i].second = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
    }
}

// The extensions, asked for together with the atoms' round trip (the keyboard asks for XKB).
void PrefetchExtensions(XClient& x) {
    xcb_prefetch_extension_data(x.connection, &xcb_shm_id);
    xcb_prefetch_extension_data(x.connection, &xcb_randr_id);
}

// True when the connection is a socket of this machine's own. Only then can the server attach
// the memory the program shares: over the network (a TCP display, ssh -X's forwarded one,
// which is one on the loopback) the server looks the segment's number up on its own machine,
// where it names nothing, or another program's memory.
bool LocalConnection(xcb_connection_t* c) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&address),
                       &length) == 0 &&
           address.ss_family == AF_UNIX;
}

void ReadExtensions(XClient& x) {
    XExtensions& e = x.extensions;
    if (const auto* shm = xcb_get_extension_data(x.connection, &xcb_shm_id);
        shm != nullptr && shm->present && LocalConnection(x.connection)) {
        e.shmOpcode = shm->major_opcode;
        e.shmFirstError = shm->first_error;
    }
    const auto* randr = xcb_get_extension_data(x.connection, &xcb_randr_id);
    if (randr == nullptr || !randr->present) {
        return;
    }
    e.randrOpcode = randr->major_opcode;
    xcb_randr_query_version_reply_t* version =
        ReplyOf(x, xcb_randr_query_version_reply, xcb_randr_query_version(x.connection, 1, 5));
    e.randrMonitors =
        version != nullptr && (version->major_version > 1 ||
                               (version->major_version == 1 && version->minor_version >= 5));
    std::free(version);
}

// The layout of the screen's own visual, when it is one the program can write.
std::optional<PixelLayout> ScreenLayout(const xcb_setup_t* setup, const xcb_screen_t* screen) {
    int32_t bitsPerPixel = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth) {
            bitsPerPixel = f.data->bits_per_pixel;
        }
    }
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
            const xcb_visualtype_t& visual = *v.data;
            const bool direct = visual._class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                                visual._class == XCB_VISUAL_CLASS_DIRECT_COLOR;
            if (visual.visual_id == screen->root_visual && direct) {
                return LayoutOf(visual.red_mask, visual.green_mask, visual.blue_mask, d.data->depth,
                                bitsPerPixel, setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST);
            }
        }
    }
    return std::nullopt;
}

// The error's name where an extension the program uses owns its code.
std::string_view ExtensionErrorName(const XClient& x, uint8_t code) {
    if (x.extensions.shmOpcode != 0 && code == x.extensions.shmFirstError) {
        return "BadShmSeg (invalid shared segment parameter)";
    }
    return {};
}

std::string_view ExtensionName(const XClient& x, uint8_t majorOpcode) {
    const XExtensions& e = x.extensions;
    if (e.shmOpcode != 0 && majorOpcode == e.shmOpcode) {
        return "MIT-SHM";
    }
    if (e.randrOpcode != 0 && majorOpcode == e.randrOpcode) {
        return "RANDR";
    }
    if (e.xkbOpcode != 0 && majorOpcode == e.xkbOpcode) {
        return "XKEYBOARD";
    }
    return {};
}

[[noreturn]] void ConnectionBroken(const XClient& x) {
    ConsoleDisplayGone("balls: the X display " + x.displayName + " is gone");
}

}  // namespace

bool Connect(XClient& x) {
    // The connection library's parser does not survive every malformed name: a name that is
    // not one is no display.
    const char* name = EnvironmentValue("DISPLAY");
    if (name == nullptr || !IsXDisplayName(name)) {
        return false;
    }
    x.displayName = name;
    int screenNumber = 0;
    x.connection = xcb_connect(name, &screenNumber);
    if (xcb_connection_has_error(x.connection) != 0) {
        Disconnect(x);
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(x.connection);
    for (auto s = xcb_setup_roots_iterator(setup); s.rem > 0; xcb_screen_next(&s), --screenNumber) {
        if (screenNumber == 0) {
            x.screen = s.data;
        }
    }
    if (x.screen == nullptr) {
        Disconnect(x);
        return false;
    }
    PrefetchExtensions(x);
    InternAtoms(x);
    ReadExtensions(x);
    x.layout = ScreenLayout(setup, x.screen);
    if (xcb_connection_has_error(x.connection) != 0) {
        Disconnect(x);
        return false;
    }
    return true;
}

void Disconnect(XClient& x) {
    if (x.connection != nullptr) {
        xcb_disconnect(x.connection);
    }
    x.connection = nullptr;
    x.screen = nullptr;
}

bool ConnectionHolds(XClient& x) {
    if (x.connection == nullptr || xcb_connection_has_error(x.connection) != 0) {
        if (x.open) {
            ConnectionBroken(x);
        }
        x.lost = true;
        return false;
    }
    return true;
}

void UnexpectedError(const XClient& x, const xcb_generic_error_t& error) {
    const XErrorReport report{error.error_code, error.major_code, error.minor_code,
                              error.resource_id, error.full_sequence};
    std::string lines = XErrorLines(report, ExtensionErrorName(x, error.error_code),
                                    ExtensionName(x, error.major_code));
    lines.pop_back();  // the console ends the last line
    ConsoleDisplayGone(lines);
}
