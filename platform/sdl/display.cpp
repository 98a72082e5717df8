// The display as an SDL window. Video memory is expanded through the palette straight into the
// window's surface, scaled by a whole multiple with the aspect kept and black bars around it,
// and presented with SDL_UpdateWindowSurface: no renderer and no GL stack (on X11 the surface
// is shared memory with the server).
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/display.h"
#include "platform/sdl/window.h"

namespace {

constexpr const char* WindowTitle = "balls";

// The video drivers that are a real display. SDL falls back to "offscreen" when there is no
// display at all, and "dummy" can be asked for: neither is hardware.
constexpr std::array<const char*, 3> HardwareDrivers = {"x11", "wayland", "KMSDRM"};

struct WindowState {
    SDL_Window* window = nullptr;
    VideoView view;
    // The palette mapped for surfaces of `surfaceFormat`: in that format when it has four
    // bytes per pixel, otherwise as ARGB8888 for rows that are converted on the way.
    Uint32 surfaceFormat = SDL_PIXELFORMAT_UNKNOWN;
    std::array<Uint32, 16> mapped{};
    std::vector<Uint32> row;  // one scaled row for the conversion path
};
WindowState state;

// Starts SDL's video with our settings. True when it runs on a real display; SDL is shut down
// again otherwise.
bool StartVideo() {
    // SDL would turn SIGINT and SIGTERM into a quit event: the console handles both itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Present through the window surface itself, not through a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Without a runtime directory no Wayland compositor can be reached by name, and probing
    // for one only prints the client library's complaint. SDL_VIDEODRIVER still overrides.
    const char* runtimeDir = SDL_getenv("XDG_RUNTIME_DIR");
    const char* waylandDisplay = SDL_getenv("WAYLAND_DISPLAY");
    if ((runtimeDir == nullptr || *runtimeDir == '\0') &&
        (waylandDisplay == nullptr || waylandDisplay[0] != '/')) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        SDL_Quit();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool hardware =
        driver != nullptr &&
        std::any_of(HardwareDrivers.begin(), HardwareDrivers.end(),
                    [driver](const char* name) { return SDL_strcasecmp(driver, name) == 0; });
    if (!hardware) {
        SDL_Quit();
    }
    return hardware;
}

void MapPalette(const SDL_PixelFormat* format) {
    const bool direct = format->BytesPerPixel == 4;
    SDL_PixelFormat* argb = direct ? nullptr : SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    for (size_t i = 0; i < state.mapped.size(); ++i) {
        const Rgb c = (*state.view.palette)[i];
        state.mapped[i] = SDL_MapRGB(direct ? format : argb, c.r, c.g, c.b);
    }
    if (argb != nullptr) {
        SDL_FreeFormat(argb);
    }
    state.surfaceFormat = format->format;
}

// Writes destination pixels [x0, x1) of one scaled row: source pixel sx covers destination
// pixels left + sx * scale to left + (sx + 1) * scale - 1.
void ExpandRow(const uint8_t* source, int left, int scale, int x0, int x1, Uint32* out) {
    // A local copy of the palette: stores through `out` cannot change it, so it stays in
    // registers or cache lines the loop owns.
    Uint32 mapped[16];
    std::copy(state.mapped.begin(), state.mapped.end(), mapped);
    if (scale == 1) {
        const uint8_t* from = source + (x0 - left);
        const int n = x1 - x0;
        for (int i = 0; i < n; ++i) {
            out[i] = mapped[from[i] & 0x0F];
        }
        return;
    }
    int sx = (x0 - left) / scale;
    int run = scale - (x0 - left) % scale;
    for (int x = x0; x < x1; ++sx) {
        const Uint32 value = mapped[source[sx] & 0x0F];
        const int n = std::min(run, x1 - x);
        for (int k = 0; k < n; ++k) {
            out[k] = value;
        }
        out += n;
        x += n;
        run = scale;
    }
}

// Draws video memory into `surface`: the largest whole multiple that fits (at least 1x, cut
// at the edges when the surface is smaller than the mode), centred, black around it.
void Draw(SDL_Surface* surface) {
    const VideoView& view = state.view;
    if (surface->format->format != state.surfaceFormat) {
        MapPalette(surface->format);
    }
    const int scale = std::max(1, std::min(surface->w / view.width, surface->h / view.height));
    const int left = (surface->w - view.width * scale) / 2;
    const int top = (surface->h - view.height * scale) / 2;
    const int x0 = std::max(0, left);
    const int x1 = std::min(surface->w, left + view.width * scale);
    const int y0 = std::max(0, top);
    const int y1 = std::min(surface->h, top + view.height * scale);

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const SDL_Rect bars[4] = {
        {0, 0, surface->w, y0},
        {0, y1, surface->w, surface->h - y1},
        {0, y0, x0, y1 - y0},
        {x1, y0, surface->w - x1, y1 - y0},
    };
    for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0) {
            SDL_FillRect(surface, &bar, black);
        }
    }

    const bool direct = surface->format->BytesPerPixel == 4;
    const size_t rowBytes = static_cast<size_t>(x1 - x0) * surface->format->BytesPerPixel;
    if (!direct && state.row.size() < static_cast<size_t>(x1 - x0)) {
        state.row.resize(static_cast<size_t>(x1 - x0));
    }
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    for (int sy = std::max(0, (y0 - top) / scale); sy < view.height; ++sy) {
        const int first = std::max(y0, top + sy * scale);
        const int end = std::min(y1, top + (sy + 1) * scale);
        if (first >= y1) {
            break;
        }
        uint8_t* destination = pixels + static_cast<ptrdiff_t>(first) * surface->pitch +
                               static_cast<ptrdiff_t>(x0) * surface->format->BytesPerPixel;
        const uint8_t* source = view.pixels + static_cast<ptrdiff_t>(sy) * view.width;
        if (direct) {
            ExpandRow(source, left, scale, x0, x1, reinterpret_cast<Uint32*>(destination));
        } else {
            ExpandRow(source, left, scale, x0, x1, state.row.data());
            SDL_ConvertPixels(x1 - x0, 1, SDL_PIXELFORMAT_ARGB8888, state.row.data(),
                              static_cast<int>(state.row.size() * sizeof(Uint32)),
                              surface->format->format, destination, surface->pitch);
        }
        for (int y = first + 1; y < end; ++y) {
            std::memcpy(destination + static_cast<ptrdiff_t>(y - first) * surface->pitch,
                        destination, rowBytes);
        }
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
}

void Present() {
    if (state.window == nullptr) {
        return;
    }
    // A resize handled in between invalidates the surface: then take the new one and again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SDL_Surface* surface = SDL_GetWindowSurface(state.window);
        if (surface == nullptr || surface->w <= 0 || surface->h <= 0) {
            return;
        }
        Draw(surface);
        if (SDL_UpdateWindowSurface(state.window) == 0) {
            return;
        }
    }
}

bool IsAltEnter(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    const Uint16 mod = key.keysym.mod;
    return (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT) != 0 &&
           (mod & (KMOD_CTRL | KMOD_SHIFT | KMOD_GUI)) == 0;
}

void ToggleFullScreen() {
    const bool full = (SDL_GetWindowFlags(state.window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(state.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    Present();
}

}  // namespace

bool DisplayDetect() {
    // SDL stays started for DisplayOpen; DisplayClose shuts it down.
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 || StartVideo();
}

bool DisplayOpen(const VideoView& view) {
    if (state.window != nullptr || view.pixels == nullptr || view.palette == nullptr ||
        view.width <= 0 || view.height <= 0) {
        return false;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && !StartVideo()) {
        return false;
    }
    // The largest whole multiple of the mode that fits the desktop's usable area, centred in it.
    SDL_Rect usable{0, 0, view.width, view.height};
    int scale = 1;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = std::max(1, std::min(usable.w / view.width, usable.h / view.height));
    }
    const int width = view.width * scale;
    const int height = view.height * scale;
    SDL_Window* window = SDL_CreateWindow(WindowTitle, usable.x + (usable.w - width) / 2,
                                          usable.y + (usable.h - height) / 2, width, height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        SDL_Quit();
        return false;
    }
    SDL_SetWindowMinimumSize(window, view.width, view.height);
    state = WindowState{};
    state.window = window;
    state.view = view;
    SDL_ShowWindow(window);
    Present();
    return true;
}

void DisplayRefresh() {
    Present();
}

void DisplayClose() {
    if (state.window != nullptr) {
        SDL_DestroyWindow(state.window);
    }
    state = WindowState{};
    SDL_Quit();
}

bool WindowIsOpen() {
    return state.window != nullptr;
}

bool WindowTakeEvent(const SDL_Event& event) {
    if (state.window == nullptr) {
        return false;
    }
    switch (event.type) {
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    Present();
                    break;
                default:
                    break;
            }
            return false;
        case SDL_KEYDOWN:
            if (!IsAltEnter(event.key)) {
                return false;
            }
            if (event.key.repeat == 0) {
                ToggleFullScreen();
            }
            return true;
        default:
            return false;
    }
}
