// The window's surface as a toplevel: an xdg_toplevel of the program's own, framed by the
// compositor where it offers server-side decorations, otherwise a libdecor frame (libdecor
// draws the title bar and its buttons where the compositor wants the client to). Its size
// follows the compositor's configure, the output and the scale (sizing.h).
#include <libdecor.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/wayland/client.h"

namespace {

void SetMinimum(Client& c) {
    if (c.frame != nullptr) {
        libdecor_frame_set_min_content_size(c.frame, c.minimum.width, c.minimum.height);
    } else if (c.toplevel != nullptr) {
        xdg_toplevel_set_min_size(c.toplevel, c.minimum.width, c.minimum.height);
    }
}

// libdecor's frame takes the surface's size with every change of it.
void CommitFrame(Client& c, libdecor_configuration* configuration) {
    libdecor_state* state = libdecor_state_new(c.units.width, c.units.height);
    libdecor_frame_commit(c.frame, state, configuration);
    libdecor_state_free(state);
}

// --- The surface -------------------------------------------------------------------------------

void SurfaceEnter(void* data, wl_surface*, wl_output* output) {
    Client& c = *static_cast<Client*>(data);
    const Output* entered = FindOutput(c, output);
    if (entered != nullptr &&
        std::find(c.entered.begin(), c.entered.end(), entered) == c.entered.end()) {
        c.entered.push_back(entered);
        OutputsChanged(c);
    }
}

void SurfaceLeave(void* data, wl_surface*, wl_output* output) {
    Client& c = *static_cast<Client*>(data);
    std::erase(c.entered, FindOutput(c, output));
    OutputsChanged(c);
}

const wl_surface_listener SurfaceListener = {SurfaceEnter, SurfaceLeave};

void PreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
    Client& c = *static_cast<Client*>(data);
    c.preferredScale = ClampScale(scale);
    OutputsChanged(c);
}

const wp_fractional_scale_v1_listener FractionalScaleListener = {PreferredScale};

// Takes a configure: the size, zero where the window chooses, whether it is full screen, and
// whether it floats (no state binds its size).
void Configured(Client& c, Extent size, bool fullScreen, bool floating) {
    const bool wasFull = c.fullScreen;
    TakeConfigure(c.configures, size, fullScreen, floating, c.committedUnits);
    c.fullScreen = fullScreen;
    c.configuredOnce = true;
    c.commitNeeded = true;
    Relayout(c);
    if (fullScreen != wasFull) {
        UpdateCursor(c);
    }
}

// --- The program's own toplevel ----------------------------------------------------------------

void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array* states) {
    Client& c = *static_cast<Client*>(data);
    c.toplevelSize = {std::max(0, width), std::max(0, height)};
    c.toplevelFullScreen = false;
    c.toplevelFloating = true;
    const auto* state = static_cast<const uint32_t*>(states->data);
    for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
        switch (state[i]) {
            case XDG_TOPLEVEL_STATE_FULLSCREEN:
                c.toplevelFullScreen = true;
                c.toplevelFloating = false;
                break;
            case XDG_TOPLEVEL_STATE_MAXIMIZED:
            case XDG_TOPLEVEL_STATE_TILED_LEFT:
            case XDG_TOPLEVEL_STATE_TILED_RIGHT:
            case XDG_TOPLEVEL_STATE_TILED_TOP:
            case XDG_TOPLEVEL_STATE_TILED_BOTTOM:
                c.toplevelFloating = false;
                break;
            default:
                break;
        }
    }
}

// The compositor's close (a close button, or the desktop asking the program to quit).
void ToplevelClose(void* data, xdg_toplevel*) {
    static_cast<Client*>(data)->input.keystroke = true;
}

// The area the compositor would give the window (the output without its panels), before the
// configure it comes with.
void ToplevelBounds(void* data, xdg_toplevel*, int32_t width, int32_t height) {
    static_cast<Client*>(data)->bounds = {std::max(0, width), std::max(0, height)};
}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener ToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                ToplevelCapabilities};

void XdgSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    Client& c = *static_cast<Client*>(data);
    if (c.clientSideAsked) {
        return;  // this toplevel is not shown: one with a frame of its own replaces it
    }
    xdg_surface_ack_configure(surface, serial);
    Configured(c, c.toplevelSize, c.toplevelFullScreen, c.toplevelFloating);
}

const xdg_surface_listener XdgSurfaceListener = {XdgSurfaceConfigure};

void DecorationConfigure(void* data, zxdg_toplevel_decoration_v1*, uint32_t mode) {
    Client& c = *static_cast<Client*>(data);
    c.clientSideAsked = mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE;
}

const zxdg_toplevel_decoration_v1_listener DecorationListener = {DecorationConfigure};

void CreateXdgToplevel(Client& c) {
    c.xdgSurface = xdg_wm_base_get_xdg_surface(c.wmBase, c.surface);
    xdg_surface_add_listener(c.xdgSurface, &XdgSurfaceListener, &c);
    c.toplevel = xdg_surface_get_toplevel(c.xdgSurface);
    xdg_toplevel_add_listener(c.toplevel, &ToplevelListener, &c);
    xdg_toplevel_set_title(c.toplevel, WindowTitle);
    xdg_toplevel_set_app_id(c.toplevel, WindowAppId);
    SetMinimum(c);
    if (c.decorationManager != nullptr && !c.framesItself) {
        c.decoration =
            zxdg_decoration_manager_v1_get_toplevel_decoration(c.decorationManager, c.toplevel);
        zxdg_toplevel_decoration_v1_add_listener(c.decoration, &DecorationListener, &c);
        zxdg_toplevel_decoration_v1_set_mode(c.decoration,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    wl_surface_commit(c.surface);
}

// --- libdecor's frame --------------------------------------------------------------------------

void DecorError(libdecor*, libdecor_error, const char*) {}

// libdecor's tables keep room for later entries: they are filled by name, the rest null.
libdecor_interface DecorInterface = [] {
    libdecor_interface table{};
    table.error = DecorError;
    return table;
}();

void FrameConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
    Client& c = *static_cast<Client*>(data);
    int width = 0;
    int height = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &width, &height)) {
        width = 0;
        height = 0;
    }
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    libdecor_configuration_get_window_state(configuration, &state);
    constexpr int bound = LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_FULLSCREEN |
                          LIBDECOR_WINDOW_STATE_TILED_LEFT | LIBDECOR_WINDOW_STATE_TILED_RIGHT |
                          LIBDECOR_WINDOW_STATE_TILED_TOP | LIBDECOR_WINDOW_STATE_TILED_BOTTOM;
    Configured(c, {std::max(0, width), std::max(0, height)},
               (state & LIBDECOR_WINDOW_STATE_FULLSCREEN) != 0, (state & bound) == 0);
    CommitFrame(c, configuration);
}

void FrameClose(libdecor_frame*, void* data) {
    static_cast<Client*>(data)->input.keystroke = true;
}

// The frame's parts are synchronised subsurfaces: they show with the window's next commit.
void FrameCommit(libdecor_frame*, void* data) {
    wl_surface_commit(static_cast<Client*>(data)->surface);
}

void FrameDismissPopup(libdecor_frame*, const char*, void*) {}

libdecor_frame_interface FrameInterface = [] {
    libdecor_frame_interface table{};
    table.configure = FrameConfigure;
    table.close = FrameClose;
    table.commit = FrameCommit;
    table.dismiss_popup = FrameDismissPopup;
    return table;
}();

// libdecor's plugin destroys, with the context, the globals it binds as their announcements
// come, whether they came or not: a context whose connection failed may have none of them,
// and is not destroyed. It stays, with its frame, reachable until the process ends.
void KeepBrokenDecor(Client& c) {
    static auto* broken = new std::vector<libdecor*>;  // never destroyed, so never unreachable
    broken->push_back(c.decor);
    c.decor = nullptr;
}

// Whether a plugin of libdecor's is loaded: a library named libdecor-NAME.so, beside libdecor's
// own libdecor-0.so. Without one, libdecor stands in with a frame of nothing that cannot even
// tell its size (asked, it crashes): the window is better unframed.
bool DecorPluginLoaded() {
    const auto plugin = [](dl_phdr_info* info, size_t, void*) {
        const char* slash = std::strrchr(info->dlpi_name, '/');
        const char* name = slash != nullptr ? slash + 1 : info->dlpi_name;
        return std::strncmp(name, "libdecor-", 9) == 0 && std::strncmp(name, "libdecor-0.", 11) != 0
                   ? 1
                   : 0;
    };
    return dl_iterate_phdr(plugin, nullptr) != 0;
}

// False when libdecor cannot frame the window; the connection may be lost then.
bool CreateDecoratedToplevel(Client& c) {
    c.decor = libdecor_new(c.display, &DecorInterface);
    if (c.decor != nullptr && !DecorPluginLoaded()) {
        Drop(c.decor, libdecor_unref);
    }
    if (c.decor != nullptr) {
        c.frame = libdecor_decorate(c.decor, c.surface, &FrameInterface, &c);
    }
    if (c.frame == nullptr) {
        Drop(c.decor, libdecor_unref);
        return false;
    }
    libdecor_frame_set_title(c.frame, WindowTitle);
    libdecor_frame_set_app_id(c.frame, WindowAppId);
    SetMinimum(c);
    libdecor_frame_map(c.frame);
    return true;
}

// The surface units libdecor's title bar and borders add to the window; none for a frame the
// compositor draws, whose size the compositor's bounds leave out.
Extent FrameExtent(Client& c) {
    if (c.frame == nullptr || c.fullScreen) {
        return {};
    }
    int left = 0;
    int top = 0;
    libdecor_frame_translate_coordinate(c.frame, 0, 0, &left, &top);
    return {2 * std::max(0, left), std::max(0, top)};
}

// The surface's toplevel: framed by the compositor where it offers to, else by libdecor, else
// unframed.
bool CreateRole(Client& c) {
    if (c.decorationManager != nullptr && !c.framesItself) {
        CreateXdgToplevel(c);
    } else if (!CreateDecoratedToplevel(c)) {
        if (!Flush(c)) {
            return false;
        }
        CreateXdgToplevel(c);
    }
    return Flush(c);
}

}  // namespace

bool CreateToplevel(Client& c) {
    c.surface = wl_compositor_create_surface(c.compositor);
    wl_surface_add_listener(c.surface, &SurfaceListener, &c);
    if (c.viewporter != nullptr) {
        c.viewport = wp_viewporter_get_viewport(c.viewporter, c.surface);
    }
    if (c.fractionalScaleManager != nullptr) {
        c.fractionalScale = wp_fractional_scale_manager_v1_get_fractional_scale(
            c.fractionalScaleManager, c.surface);
        wp_fractional_scale_v1_add_listener(c.fractionalScale, &FractionalScaleListener, &c);
    }
    c.scale = WindowScale(c);
    c.minimum = MinimumUnits(c.scale, {c.view.width, c.view.height});
    return CreateRole(c);
}

bool FollowDecorationMode(Client& c) {
    if (!c.clientSideAsked || c.frame != nullptr || c.framesItself) {
        return true;
    }
    // Shown already: unmapped first, so that the new toplevel maps afresh.
    if (c.configuredOnce) {
        wl_surface_attach(c.surface, nullptr, 0, 0);
        wl_surface_commit(c.surface);
    }
    Drop(c.decoration, zxdg_toplevel_decoration_v1_destroy);
    Drop(c.toplevel, xdg_toplevel_destroy);
    Drop(c.xdgSurface, xdg_surface_destroy);
    c.clientSideAsked = false;
    c.configuredOnce = false;
    c.commitNeeded = false;
    c.configures = Configures{};
    c.committedUnits = Extent{};
    c.damage.ChangeAll();
    c.framesItself = true;
    return CreateRole(c);
}

void Relayout(Client& c) {
    const int32_t scale = WindowScale(c);
    if (scale != c.scale && c.configuredOnce) {
        TakeScaleChange(c.configures);
    }
    c.scale = scale;
    const Extent picture{c.view.width, c.view.height};
    const Extent output = WindowOutputSize(c);
    const Extent minimum = MinimumUnits(c.scale, picture);
    if (minimum != c.minimum) {
        c.minimum = minimum;
        SetMinimum(c);
    }
    const Extent area = FitArea(output, c.bounds, FrameExtent(c), c.scale);
    // Full screen without a size from the compositor: the output's.
    c.ownUnits = WindowUnits(area, c.scale, picture);
    const Extent own = c.fullScreen
                           ? Extent{ToUnits(output.width, c.scale), ToUnits(output.height, c.scale)}
                           : c.ownUnits;
    const Extent units = ConfiguredUnits(c.configures.imposed, own, c.scale);
    const BufferLayout layout = LayoutBuffer(units, c.scale, c.viewport != nullptr);
    if (units != c.units || layout != c.layout) {
        c.units = units;
        c.layout = layout;
        c.damage.ChangeAll();
        DropStaleBuffers(c);
    }
}

void OutputsChanged(Client& c) {
    if (!c.configuredOnce) {
        return;
    }
    const Extent before = c.units;
    Relayout(c);
    if (c.frame != nullptr && c.units != before) {
        CommitFrame(c, nullptr);
    }
    UpdateCursor(c);
}

void ToggleFullScreen(Client& c) {
    if (c.frame != nullptr && c.fullScreen) {
        libdecor_frame_unset_fullscreen(c.frame);
    } else if (c.frame != nullptr) {
        libdecor_frame_set_fullscreen(c.frame, nullptr);
    } else if (c.toplevel != nullptr && c.fullScreen) {
        xdg_toplevel_unset_fullscreen(c.toplevel);
    } else if (c.toplevel != nullptr) {
        xdg_toplevel_set_fullscreen(c.toplevel, nullptr);
    }
}

void DestroyToplevel(Client& c) {
    if (c.decor != nullptr && (c.lost || wl_display_get_error(c.display) != 0)) {
        KeepBrokenDecor(c);
        c.frame = nullptr;  // the context holds it
    }
    Drop(c.frame, libdecor_frame_unref);
    Drop(c.decor, libdecor_unref);
    Drop(c.decoration, zxdg_toplevel_decoration_v1_destroy);
    Drop(c.toplevel, xdg_toplevel_destroy);
    Drop(c.xdgSurface, xdg_surface_destroy);
    Drop(c.fractionalScale, wp_fractional_scale_v1_destroy);
    Drop(c.viewport, wp_viewport_destroy);
    DestroyBuffers(c);
    Drop(c.surface, wl_surface_destroy);
    c.entered.clear();
}
