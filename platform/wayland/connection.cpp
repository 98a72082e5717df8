// The connection to the compositor and its globals: the compositor, shared memory, the shell,
// the seat, the outputs (with their logical size where xdg-output gives it) and the optional
// viewporter, fractional scale and server-side decorations.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "platform/wayland/client.h"
#include "platform/wayland/wayland_socket.h"

namespace {

// The client library reports a failed connection on standard error, and the keyboard library
// a keymap it cannot read: the window reports what matters itself, once, in its own words.
void Silent(const char*, va_list) {}
void SilentKeys(xkb_context*, xkb_log_level, const char*, va_list) {}

// The shell pings to learn whether the client still responds, and the pong must carry the ping's
// serial. It is answered while the program's queue is dispatched, so a long stretch without a pump
// can make the window count as hung.
void WmBasePing(void*, xdg_wm_base* base, uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener WmBaseListener = {WmBasePing};

// --- Outputs ---------------------------------------------------------------------------------

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                    const char*, int32_t) {}

// An output may list several modes. The flag picks the one in use, and the others are passed over.
// The size is in device pixels as the panel scans them, before any rotation.
void OutputMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        static_cast<Output*>(data)->mode = {width, height};
    }
}

void OutputScaleEvent(void* data, wl_output*, int32_t factor) {
    static_cast<Output*>(data)->wholeScale = factor;
}

// Mode and scale events merely store their values; the layout is recomputed here, once the set is
// complete, so it never mixes an old mode with a new scale. The first of these arrive during
// Connect, before there is a toplevel.
void OutputDone(void* data, wl_output*) {
    OutputsChanged(*static_cast<Output*>(data)->client);
}
void OutputName(void*, wl_output*, const char*) {}

// The entries are positional: geometry, mode, done, scale, name, description. OutputName stands in
// for the last two, which share a signature.
const wl_output_listener OutputListener = {OutputGeometry,   OutputMode, OutputDone,
                                           OutputScaleEvent, OutputName, OutputName};

void XdgOutputPosition(void*, zxdg_output_v1*, int32_t, int32_t) {}

void XdgOutputSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    static_cast<Output*>(data)->logical = {width, height};
}

// From version 3 of xdg-output the wl_output's own done closes the set instead, so this one serves
// compositors offering less.
void XdgOutputDone(void* data, zxdg_output_v1*) {
    OutputsChanged(*static_cast<Output*>(data)->client);
}
void XdgOutputName(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener XdgOutputListener = {XdgOutputPosition, XdgOutputSize, XdgOutputDone,
                                                   XdgOutputName, XdgOutputName};

// Called from both sides, when an output appears and when the manager does, because globals come
// in any order. The null check on xdgOutput keeps an output from being given a second one.
void WatchLogicalSize(Client& c, Output& output) {
    if (c.xdgOutputManager != nullptr && output.xdgOutput == nullptr) {
        output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(c.xdgOutputManager, output.output);
        zxdg_output_v1_add_listener(output.xdgOutput, &XdgOutputListener, &output);
    }
}

// Releases the protocol objects and leaves the Output itself in c.outputs, where the caller must
// remove it. The release request exists from version 3 on; for an older output the proxy can just
// be destroyed on this side.
void DestroyOutput(Output& output) {
    if (output.xdgOutput != nullptr) {
        zxdg_output_v1_destroy(output.xdgOutput);
    }
    if (wl_output_get_version(output.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release(output.output);
    } else {
        wl_output_destroy(output.output);
    }
}

// --- The registry ----------------------------------------------------------------------------

template <typename T>
T* Bind(wl_registry* registry, uint32_t name, const wl_interface* interface, uint32_t offered,
        uint32_t wanted) {
    // Binding above the advertised version is a protocol error, and above the wanted one would
    // bring events the listeners were not written for. Offered 6 and wanted 4 binds 4; offered 2
    // and wanted 3 binds 2. The cast is unchecked, so T must be the type `interface` describes.
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void AddOutput(Client& c, uint32_t name, uint32_t version) {
    auto output = std::make_unique<Output>();
    output->client = &c;
    output->name = name;
    output->output = Bind<wl_output>(c.registry, name, &wl_output_interface, version, 3);
    // The listener keeps this raw address. It stays valid as c.outputs grows, since the vector
    // moves the unique_ptr and not the Output.
    wl_output_add_listener(output->output, &OutputListener, output.get());
    WatchLogicalSize(c, *output);
    c.outputs.push_back(std::move(output));
}

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version) {
    Client& c = *static_cast<Client*>(data);
    const auto is = [interface](const wl_interface& wanted) {
        return std::strcmp(interface, wanted.name) == 0;
    };
    // Damage in buffer coordinates needs version 4. An older compositor global matches no branch,
    // c.compositor stays null and Connect fails.
    if (is(wl_compositor_interface) && version >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
        c.compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
    } else if (is(wl_shm_interface)) {
        c.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (is(xdg_wm_base_interface)) {
        c.wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 5);
        xdg_wm_base_add_listener(c.wmBase, &WmBaseListener, &c);
    } else if (is(wl_seat_interface) && c.seat == nullptr) {
        c.seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
        wl_seat_add_listener(c.seat, &SeatListener, &c);
    } else if (is(wl_output_interface)) {
        AddOutput(c, name, version);
    } else if (is(zxdg_output_manager_v1_interface)) {
        c.xdgOutputManager = Bind<zxdg_output_manager_v1>(
            registry, name, &zxdg_output_manager_v1_interface, version, 3);
        // Outputs announced before the manager could not get their logical size in AddOutput, so
        // they catch up here.
        for (const std::unique_ptr<Output>& output : c.outputs) {
            WatchLogicalSize(c, *output);
        }
    } else if (is(zxdg_decoration_manager_v1_interface)) {
        c.decorationManager = Bind<zxdg_decoration_manager_v1>(
            registry, name, &zxdg_decoration_manager_v1_interface, version, 1);
    } else if (is(wp_viewporter_interface)) {
        c.viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
    } else if (is(wp_fractional_scale_manager_v1_interface)) {
        c.fractionalScaleManager = Bind<wp_fractional_scale_manager_v1>(
            registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    }
}

// The name may belong to any kind of global, but outputs are the ones followed after the start;
// any other removal is ignored.
void GlobalRemove(void* data, wl_registry*, uint32_t name) {
    Client& c = *static_cast<Client*>(data);
    const auto gone = std::find_if(c.outputs.begin(), c.outputs.end(),
                                   [name](const auto& output) { return output->name == name; });
    if (gone == c.outputs.end()) {
        return;
    }
    // c.entered holds raw pointers into c.outputs, so the entry must go before the Output is
    // freed, or WindowOutput would read a dangling one.
    std::erase(c.entered, gone->get());
    DestroyOutput(**gone);
    c.outputs.erase(gone);
}

const wl_registry_listener RegistryListener = {Global, GlobalRemove};

// This name is for messages; the client library looks up the variable itself when it connects.
// Unset or empty gives the library's usual default.
std::string DisplayName() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && *name != '\0' ? name : "wayland-0";
}

// Two round trips: the globals, then what the bound ones tell at once (the outputs' modes and
// scales, the seat's capabilities).
bool Introduce(Client& c) {
    // A new proxy inherits the queue of the one it was made from. Asking through a wrapper already
    // on c.queue puts the registry, and all that is bound from it, there from birth; moving the
    // registry afterwards could leave its first events on the default queue.
    wl_display* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(c.display));
    if (wrapper == nullptr) {
        return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), c.queue);
    c.registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(c.registry, &RegistryListener, &c);
    return wl_display_roundtrip_queue(c.display, c.queue) >= 0 &&
           wl_display_roundtrip_queue(c.display, c.queue) >= 0;
}

// The connection WAYLAND_SOCKET hands down where it names one, otherwise the socket
// WAYLAND_DISPLAY names. The variable goes either way: the client library would take any
// number it holds, standard output or error included.
wl_display* ConnectDisplay() {
    const char* handed = std::getenv("WAYLAND_SOCKET");
    if (handed == nullptr) {
        return wl_display_connect(nullptr);
    }
    const int fd = WaylandSocketDescriptor(handed);
    // `handed` points into the environment, so the number is parsed before the variable is
    // removed.
    unsetenv("WAYLAND_SOCKET");
    if (fd < 0) {
        return wl_display_connect(nullptr);
    }
    // Keeps the connection from leaking into programs started later through exec.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    wl_display* display = wl_display_connect_to_fd(fd);
    if (display == nullptr) {
        close(fd);
    }
    return display;
}

}  // namespace

bool Connect(Client& c) {
    wl_log_set_handler_client(Silent);
    c.displayName = DisplayName();
    c.display = ConnectDisplay();
    if (c.display == nullptr) {
        return false;
    }
    c.queue = wl_display_create_queue(c.display);
    // Keymaps arrive as text from the compositor, so neither the system's include paths nor the
    // environment's layout names are wanted.
    c.xkb = xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                           XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (c.xkb != nullptr) {
        xkb_context_set_log_fn(c.xkb, SilentKeys);
    }
    // The order matters: Introduce uses the queue, and the globals are filled in by it. The three
    // tested last are required, while the seat, the outputs and the other extensions may be
    // missing. Disconnect copes with a half-made client because Drop skips nulls.
    if (c.queue == nullptr || c.xkb == nullptr || !Introduce(c) || c.compositor == nullptr ||
        c.shm == nullptr || c.wmBase == nullptr) {
        Disconnect(c);
        return false;
    }
    return true;
}

// The toplevel must be gone already, as destroying the shell global under a live surface is a
// protocol error. Proxies go before the queue they are attached to, and the display goes last.
void Disconnect(Client& c) {
    ReleaseSeat(c);
    for (const std::unique_ptr<Output>& output : c.outputs) {
        DestroyOutput(*output);
    }
    c.outputs.clear();
    Drop(c.xdgOutputManager, zxdg_output_manager_v1_destroy);
    Drop(c.fractionalScaleManager, wp_fractional_scale_manager_v1_destroy);
    Drop(c.viewporter, wp_viewporter_destroy);
    Drop(c.decorationManager, zxdg_decoration_manager_v1_destroy);
    Drop(c.wmBase, xdg_wm_base_destroy);
    Drop(c.shm, wl_shm_destroy);
    Drop(c.compositor, wl_compositor_destroy);
    Drop(c.registry, wl_registry_destroy);
    Drop(c.xkb, xkb_context_unref);
    if (c.display != nullptr) {
        // The destroy requests above are merely buffered, and disconnecting does not send them.
        wl_display_flush(c.display);
    }
    Drop(c.queue, wl_event_queue_destroy);
    Drop(c.display, wl_display_disconnect);
}

const Output* FindOutput(const Client& c, const wl_output* output) {
    for (const std::unique_ptr<Output>& o : c.outputs) {
        if (o->output == output) {
            return o.get();
        }
    }
    return nullptr;
}

namespace {

int32_t ScaleOf(const Output& output) {
    return OutputScale(output.mode, output.logical, output.wholeScale);
}

// Of the outputs the window is on, the one of the largest scale; the first output before the
// window is on any.
const Output* WindowOutput(const Client& c) {
    const Output* best = nullptr;
    for (const Output* output : c.entered) {
        // The strict comparison keeps the output entered first when scales are equal.
        if (best == nullptr || ScaleOf(*output) > ScaleOf(*best)) {
            best = output;
        }
    }
    if (best == nullptr && !c.outputs.empty()) {
        best = c.outputs.front().get();
    }
    return best;
}

}  // namespace

// The compositor's fractional scale, once told, outranks anything worked out from the outputs.
// Without it or any output, the scale is ScaleUnit, which stands for 1.
int32_t WindowScale(const Client& c) {
    if (c.preferredScale > 0) {
        return c.preferredScale;
    }
    const Output* output = WindowOutput(c);
    return output != nullptr ? ScaleOf(*output) : ScaleUnit;
}

Extent WindowOutputSize(const Client& c) {
    const Output* output = WindowOutput(c);
    if (output == nullptr || output->mode.width <= 0 || output->mode.height <= 0) {
        return {c.view.width, c.view.height};
    }
    Extent mode = output->mode;
    // The mode ignores rotation while the logical size includes it, so differing orientations mean
    // a turned output. Mode 1920x1080 with logical 1080x1920 yields 1080x1920. An unknown logical
    // size is zero and leaves the mode as it is.
    if (output->logical.width > 0 &&
        (mode.width > mode.height) != (output->logical.width > output->logical.height)) {
        std::swap(mode.width, mode.height);
    }
    return mode;
}
