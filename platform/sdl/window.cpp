// The display as an SDL window, and everything else that touches SDL: its start, the window's
// events and the keys in them, full screen and the icon.
//
// Video memory is expanded through the palette and scaled by a whole multiple, centred, with
// black bars around it. Two ways to show it, the cheapest that works on the display:
// - on X11, straight into an image of the window in shared memory with the server (the
//   window's own at 24 and 32 bits, SDL's window surface at other depths): no GL stack. Only
//   the rectangles the kernel changed are converted and sent.
// - elsewhere (Wayland, KMSDRM) and where X11 gives no window surface (8-bit and 30-bit
//   visuals), through an accelerated SDL renderer: video memory is a streaming texture updated
//   in the changed rectangles, drawn with nearest sampling.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <errno.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/clock.h"
#include "platform/graph/icon.h"
#include "platform/sdl/merge_rects.h"
#include "platform/sdl/x_display_name.h"
#include "platform/window/window_system.h"

namespace {

constexpr const char* WindowTitle = "balls";

// The video drivers that are a real display. SDL falls back to "offscreen" when there is no
// display at all, and "dummy" can be asked for: neither is hardware.
constexpr std::array<const char*, 3> HardwareDrivers = {"x11", "wayland", "KMSDRM"};

// The renderers tried where the window surface cannot be had, cheapest first (measured peak
// memory: see the README). The software renderer is no choice: it draws into the window
// surface, which is what is missing there.
constexpr std::array<const char*, 2> RendererDrivers = {"opengles2", "opengl"};

enum class FullScreen {
    Off,
    Desktop,   // SDL's desktop full screen, carried out by the window manager
    Covering,  // no window manager: the window itself moved and sized over the display
};

struct WindowState {
    SDL_Window* window = nullptr;
    bool x11 = false;
    // On X11 a pause waits on the display connection itself, and on a timer that ends it.
    Display* xDisplay = nullptr;
    int pauseTimer = -1;
    VideoView view;
    // What the kernel changed since the last refresh, during the refresh that hands it over.
    std::span<const PixelRect> refresh;
    // No window may be larger than this (the largest display), so no buffer that shows it is.
    int maxWidth = 0;
    int maxHeight = 0;
    // The next present draws and sends everything, borders included: after the window was
    // opened, resized or switched to or from full screen.
    bool whole = true;
    // The next present sends the whole window surface, which still holds the picture: after an
    // expose.
    bool resend = false;

    // On X11, the picture's own image of the window, shared with the server where it can be
    // (see XImageBuffer below); null on the other paths.
    XImage* xImage = nullptr;
    XShmSegmentInfo xShm{};
    bool xShared = false;
    GC xGc = nullptr;
    SDL_Surface* xSurface = nullptr;  // xImage's pixels, as SDL sees them
    unsigned long xLastPut = 0;       // the request serial of the last shared put
    int64_t xLastPutTime = 0;         // and when it was sent, on MonotonicNanos

    // The window surface, as it was when last drawn.
    SDL_Surface* surface = nullptr;
    void* surfacePixels = nullptr;
    int surfaceWidth = 0;
    int surfaceHeight = 0;
    // The palette mapped for `mappedFormat`: in that format when it has four bytes per pixel,
    // otherwise as ARGB8888 for rows that are converted on the way.
    Uint32 mappedFormat = SDL_PIXELFORMAT_UNKNOWN;
    MappedPalette mapped{};
    std::vector<uint32_t> row;       // one scaled row for the conversion path
    std::vector<SDL_Rect> updates;   // what one present sends, in window pixels
    std::vector<PixelRect> changed;  // the kernel's changed rectangles, merged

    // The renderer path; both null on the surface path.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;

    FullScreen full = FullScreen::Off;
    SDL_Rect windowed{};  // where the window was before it covered the display

    // An X key press seen before SDL's own key event for it, if SDL sends one.
    bool xKeyPending = false;
    XKeyEvent xKey{};
};
WindowState windowState;

// The window's image is written again without asking the server after this long.
constexpr int64_t XImageReuseNanos = 100 * NanosPerMilli;

// --- Start ---------------------------------------------------------------------------------

// Starts SDL's video on `driver` alone, with our settings. True when it runs on a real
// display; SDL is shut down again otherwise.
bool StartVideo(std::string_view driver) {
    const std::string name(driver);
    const bool x11 = SDL_strcasecmp(name.c_str(), "x11") == 0;
    // The X library's parser does not survive every malformed name (a screen number beyond
    // its int crashes it): a name that is not one is no display.
    if (const char* display = SDL_getenv("DISPLAY");
        x11 && display != nullptr && *display != '\0' && !IsXDisplayName(display)) {
        return false;
    }
    // Without a runtime directory no Wayland compositor can be reached by name, and probing
    // for one only prints the client library's complaint.
    const char* runtimeDir = SDL_getenv("XDG_RUNTIME_DIR");
    const char* waylandDisplay = SDL_getenv("WAYLAND_DISPLAY");
    if (SDL_strcasecmp(name.c_str(), "wayland") == 0 &&
        (runtimeDir == nullptr || *runtimeDir == '\0') &&
        (waylandDisplay == nullptr || waylandDisplay[0] != '/')) {
        return false;
    }
    // SDL prefers SDL_VIDEODRIVER to the hint: while SDL starts it names this driver alone.
    const char* userDrivers = SDL_getenv("SDL_VIDEODRIVER");
    const std::string savedDrivers = userDrivers != nullptr ? userDrivers : "";
    if (userDrivers != nullptr) {
        setenv("SDL_VIDEODRIVER", name.c_str(), 1);
    }
    // On X11 keys are taken as keys, never composed into text, so the X library need not read
    // the locale's Compose table (the largest part of its start-up) when SDL opens its input
    // method. Only X11 may be told so: the Wayland keyboard library would complain about it.
    const char* composeFile = SDL_getenv("XCOMPOSEFILE");
    const bool hadComposeFile = composeFile != nullptr;
    const std::string savedCompose = hadComposeFile ? composeFile : "";
    if (x11) {
        setenv("XCOMPOSEFILE", "/dev/null", 1);
    }
    // SDL would turn SIGINT and SIGTERM into a quit event: the console handles both.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
    bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (userDrivers != nullptr) {
        setenv("SDL_VIDEODRIVER", savedDrivers.c_str(), 1);
    }
    if (!started && x11 && hadComposeFile) {
        setenv("XCOMPOSEFILE", savedCompose.c_str(), 1);
    } else if (!started && x11) {
        unsetenv("XCOMPOSEFILE");
    }
    const char* current = started ? SDL_GetCurrentVideoDriver() : nullptr;
    started = current != nullptr &&
              std::any_of(HardwareDrivers.begin(), HardwareDrivers.end(),
                          [current](const char* hw) { return SDL_strcasecmp(current, hw) == 0; });
    if (!started) {
        SDL_Quit();  // which forgets the hints too
        return false;
    }
    // Keystrokes are key events; text input would only cost.
    SDL_StopTextInput();
    return true;
}

bool OnX11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && SDL_strcasecmp(driver, "x11") == 0;
}

// --- Presenting ----------------------------------------------------------------------------

void MapPalette(Uint32 format) {
    WindowState& ws = windowState;
    SDL_PixelFormat* target = SDL_AllocFormat(format);
    const bool direct = target != nullptr && target->BytesPerPixel == 4;
    SDL_PixelFormat* argb = direct ? nullptr : SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    SDL_PixelFormat* used = direct ? target : argb;
    for (size_t i = 0; i < ws.mapped.size(); ++i) {
        const Rgb c = (*ws.view.palette)[i];
        ws.mapped[i] = used != nullptr ? SDL_MapRGB(used, c.r, c.g, c.b) : 0;
    }
    SDL_FreeFormat(argb);
    SDL_FreeFormat(target);
    ws.mappedFormat = format;
}

// Draws the part `device` (window pixels, inside the picture) of the scaled picture into the
// surface.
void DrawScaled(SDL_Surface* surface, const Placement& place, const SDL_Rect& device) {
    WindowState& ws = windowState;
    const VideoView& view = ws.view;
    const int scale = place.scale;
    const int x0 = device.x;
    const int x1 = device.x + device.w;
    const int bytesPerPixel = surface->format->BytesPerPixel;
    const bool direct = bytesPerPixel == 4;
    const size_t rowBytes = static_cast<size_t>(device.w) * bytesPerPixel;
    if (!direct && ws.row.size() < static_cast<size_t>(device.w)) {
        ws.row.resize(static_cast<size_t>(device.w));
    }
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    const int yEnd = device.y + device.h;
    for (int sy = (device.y - place.top) / scale; sy < view.height; ++sy) {
        const int first = std::max(device.y, place.top + sy * scale);
        const int end = std::min(yEnd, place.top + (sy + 1) * scale);
        if (first >= yEnd) {
            break;
        }
        uint8_t* destination = pixels + static_cast<ptrdiff_t>(first) * surface->pitch +
                               static_cast<ptrdiff_t>(x0) * bytesPerPixel;
        const uint8_t* source = view.pixels + static_cast<ptrdiff_t>(sy) * view.width;
        if (direct) {
            ExpandRow(source, place.left, scale, x0, x1, ws.mapped,
                      reinterpret_cast<uint32_t*>(destination));
        } else {
            ExpandRow(source, place.left, scale, x0, x1, ws.mapped, ws.row.data());
            SDL_ConvertPixels(device.w, 1, SDL_PIXELFORMAT_ARGB8888, ws.row.data(),
                              static_cast<int>(ws.row.size() * sizeof(Uint32)),
                              surface->format->format, destination, surface->pitch);
        }
        for (int y = first + 1; y < end; ++y) {
            std::memcpy(destination + static_cast<ptrdiff_t>(y - first) * surface->pitch,
                        destination, rowBytes);
        }
    }
}

// Draws what the next present sends into the surface and lists it in ws.updates.
void DrawIntoSurface(SDL_Surface* surface) {
    WindowState& ws = windowState;
    const VideoView& view = ws.view;
    if (surface->format->format != ws.mappedFormat) {
        MapPalette(surface->format->format);
    }
    const Placement place = PlacePicture(surface->w, surface->h, view.width, view.height);
    const PixelRect shown =
        DeviceRect({0, 0, view.width, view.height}, place, surface->w, surface->h);
    const SDL_Rect picture{shown.x, shown.y, shown.width, shown.height};
    ws.updates.clear();
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    if (ws.whole) {
        const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
        const int right = picture.x + picture.w;
        const int bottom = picture.y + picture.h;
        const SDL_Rect bars[4] = {
            {0, 0, surface->w, picture.y},
            {0, bottom, surface->w, surface->h - bottom},
            {0, picture.y, picture.x, picture.h},
            {right, picture.y, surface->w - right, picture.h},
        };
        for (const SDL_Rect& bar : bars) {
            if (bar.w > 0 && bar.h > 0) {
                SDL_FillRect(surface, &bar, black);
            }
        }
        if (picture.w > 0 && picture.h > 0) {
            DrawScaled(surface, place, picture);
        }
        ws.updates.push_back({0, 0, surface->w, surface->h});
    } else {
        MergeOverlaps(ws.refresh, ws.changed);
        for (const PixelRect& rect : ws.changed) {
            const PixelRect inWindow = DeviceRect(rect, place, surface->w, surface->h);
            const SDL_Rect device{inWindow.x, inWindow.y, inWindow.width, inWindow.height};
            if (device.w > 0 && device.h > 0) {
                DrawScaled(surface, place, device);
                ws.updates.push_back(device);
            }
        }
        if (ws.resend) {
            ws.updates.assign(1, {0, 0, surface->w, surface->h});
        }
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
}

// Shows what changed, or everything when ws.whole says so, through the window surface. False
// when it could not.
bool PresentSurface() {
    WindowState& ws = windowState;
    // A resize handled in between invalidates the surface: then take the new one and again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SDL_Surface* surface = SDL_GetWindowSurface(ws.window);
        if (surface == nullptr || surface->w <= 0 || surface->h <= 0) {
            return false;
        }
        if (surface != ws.surface || surface->pixels != ws.surfacePixels ||
            surface->w != ws.surfaceWidth || surface->h != ws.surfaceHeight) {
            // A new surface holds nothing of the picture yet.
            ws.whole = true;
            ws.surface = surface;
            ws.surfacePixels = surface->pixels;
            ws.surfaceWidth = surface->w;
            ws.surfaceHeight = surface->h;
        }
        DrawIntoSurface(surface);
        if (ws.updates.empty() ||
            SDL_UpdateWindowSurfaceRects(ws.window, ws.updates.data(),
                                         static_cast<int>(ws.updates.size())) == 0) {
            return true;
        }
        ws.whole = true;
    }
    return false;
}

// --- X11: the window's image -----------------------------------------------------------------
//
// SDL's window surface ends every update with a round trip to the server, and the answer wakes
// the program once more every frame. The window's own image is sent the same way (shared
// memory where the server can attach it, MIT-SHM, otherwise through the connection) without
// waiting for an answer: the server reads a shared put as it handles it, within milliseconds,
// and the image is written again only at the next frame, a pause later. An image written again
// sooner than that after its last put waits for the server first. Used for windows of 24-bit
// and 32-bit depth whose pixels are laid out by masks in 32 bits (TrueColor and DirectColor
// visuals); others keep SDL's window surface or a renderer.

// An X error handler for requests that may fail: it notes the error, and the program goes on.
bool xErrorCaught = false;

int CatchXError(Display*, XErrorEvent*) {
    xErrorCaught = true;
    return 0;
}

void DestroyXImage() {
    WindowState& ws = windowState;
    if (ws.xSurface != nullptr) {
        SDL_FreeSurface(ws.xSurface);
        ws.xSurface = nullptr;
    }
    if (ws.xImage != nullptr) {
        if (ws.xShared) {
            XShmDetach(ws.xDisplay, &ws.xShm);
            XSync(ws.xDisplay, False);  // the server lets go of it before it goes
            shmdt(ws.xShm.shmaddr);
            ws.xImage->data = nullptr;
        }
        XDestroyImage(ws.xImage);
        ws.xImage = nullptr;
    }
    ws.xShared = false;
    ws.xShm = XShmSegmentInfo{};
    ws.xLastPut = 0;
}

// Attaches a shared segment for ws.xImage; false (and nothing attached) when the server cannot,
// as a display on another machine cannot.
bool AttachShared(size_t bytes) {
    WindowState& ws = windowState;
    XShmSegmentInfo& shm = ws.xShm;
    shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shm.shmid < 0) {
        return false;
    }
    shm.shmaddr = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    bool attached = false;
    if (shm.shmaddr != reinterpret_cast<char*>(-1)) {
        XSync(ws.xDisplay, False);
        xErrorCaught = false;
        XErrorHandler previous = XSetErrorHandler(CatchXError);
        attached = XShmAttach(ws.xDisplay, &shm) != 0;
        XSync(ws.xDisplay, False);
        XSetErrorHandler(previous);
        attached = attached && !xErrorCaught;
        if (!attached) {
            shmdt(shm.shmaddr);
        }
    }
    // Gone once both sides have let go of it, even if the process dies.
    shmctl(shm.shmid, IPC_RMID, nullptr);
    return attached;
}

// Makes the window's image width x height pixels. False when the window's visual is not one it
// can show.
bool CreateXImage(int width, int height) {
    WindowState& ws = windowState;
    DestroyXImage();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    XWindowAttributes attributes;
    if (!SDL_GetWindowWMInfo(ws.window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        XGetWindowAttributes(ws.xDisplay, info.info.x11.window, &attributes) == 0) {
        return false;
    }
    Visual* visual = attributes.visual;
    // Pixels laid out by the visual's masks, as SDL's window surface takes them too.
    if (visual == nullptr || (visual->c_class != TrueColor && visual->c_class != DirectColor) ||
        (attributes.depth != 24 && attributes.depth != 32)) {
        return false;
    }
    if (ws.xGc == nullptr) {
        ws.xGc = XCreateGC(ws.xDisplay, info.info.x11.window, 0, nullptr);
    }
    // Asked by name first: the extension library complains on standard error about a missing
    // extension.
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (XQueryExtension(ws.xDisplay, "MIT-SHM", &opcode, &event, &error)) {
        ws.xImage = XShmCreateImage(ws.xDisplay, visual, static_cast<unsigned>(attributes.depth),
                                    ZPixmap, nullptr, &ws.xShm, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height));
        if (ws.xImage != nullptr &&
            AttachShared(static_cast<size_t>(ws.xImage->bytes_per_line) * height)) {
            ws.xImage->data = ws.xShm.shmaddr;
            ws.xShared = true;
        } else if (ws.xImage != nullptr) {
            XDestroyImage(ws.xImage);
            ws.xImage = nullptr;
        }
    }
    if (ws.xImage == nullptr) {
        // Sent through the connection instead.
        ws.xImage = XCreateImage(ws.xDisplay, visual, static_cast<unsigned>(attributes.depth),
                                 ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 32, 0);
        if (ws.xImage == nullptr) {
            return false;
        }
        ws.xImage->data = static_cast<char*>(
            std::malloc(static_cast<size_t>(ws.xImage->bytes_per_line) * height));
        if (ws.xImage->data == nullptr) {
            DestroyXImage();
            return false;
        }
    }
    const Uint32 format =
        ws.xImage->bits_per_pixel == 32 && ws.xImage->byte_order == LSBFirst
            ? SDL_MasksToPixelFormatEnum(32, static_cast<Uint32>(visual->red_mask),
                                         static_cast<Uint32>(visual->green_mask),
                                         static_cast<Uint32>(visual->blue_mask), 0)
            : static_cast<Uint32>(SDL_PIXELFORMAT_UNKNOWN);
    if (format != SDL_PIXELFORMAT_UNKNOWN) {
        ws.xSurface = SDL_CreateRGBSurfaceWithFormatFrom(ws.xImage->data, width, height, 32,
                                                         ws.xImage->bytes_per_line, format);
    }
    if (ws.xSurface == nullptr) {
        DestroyXImage();
        return false;
    }
    return true;
}

// Shows what changed, or everything when ws.whole says so, through the window's image. False
// when it could not.
bool PresentXImage() {
    WindowState& ws = windowState;
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(ws.window, &width, &height);
    if (width <= 0 || height <= 0) {
        return false;
    }
    if (ws.xImage == nullptr || ws.xImage->width != width || ws.xImage->height != height) {
        if (!CreateXImage(width, height)) {
            return false;
        }
        ws.whole = true;
    }
    const int64_t now = MonotonicNanos();
    if (ws.xShared && LastKnownRequestProcessed(ws.xDisplay) < ws.xLastPut &&
        now - ws.xLastPutTime < XImageReuseNanos) {
        XSync(ws.xDisplay, False);  // the server has read it once it answers
    }
    DrawIntoSurface(ws.xSurface);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(ws.window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    const Window window = info.info.x11.window;
    for (size_t i = 0; i < ws.updates.size(); ++i) {
        const SDL_Rect& r = ws.updates[i];
        const auto w = static_cast<unsigned>(r.w);
        const auto h = static_cast<unsigned>(r.h);
        if (ws.xShared) {
            ws.xLastPut = NextRequest(ws.xDisplay);
            XShmPutImage(ws.xDisplay, window, ws.xGc, ws.xImage, r.x, r.y, r.x, r.y, w, h, False);
        } else {
            XPutImage(ws.xDisplay, window, ws.xGc, ws.xImage, r.x, r.y, r.x, r.y, w, h);
        }
    }
    ws.xLastPutTime = now;
    XFlush(ws.xDisplay);
    return true;
}

// Copies the changed part of video memory (all of it when the whole picture goes) into the
// texture.
void UpdateTexture() {
    WindowState& ws = windowState;
    const VideoView& view = ws.view;
    if (ws.whole) {
        ws.changed.assign(1, {0, 0, view.width, view.height});
    } else {
        MergeOverlaps(ws.refresh, ws.changed);
    }
    for (const PixelRect& rect : ws.changed) {
        const SDL_Rect area{rect.x, rect.y, rect.width, rect.height};
        void* pixels = nullptr;
        int pitch = 0;
        if (rect.Empty() || SDL_LockTexture(ws.texture, &area, &pixels, &pitch) != 0) {
            continue;
        }
        for (int y = 0; y < rect.height; ++y) {
            const uint8_t* source = view.pixels + static_cast<ptrdiff_t>(rect.y + y) * view.width;
            auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) +
                                                    static_cast<ptrdiff_t>(y) * pitch);
            ExpandRow(source, 0, 1, rect.x, rect.x + rect.width, ws.mapped, out);
        }
        SDL_UnlockTexture(ws.texture);
    }
}

// As PresentSurface, through the renderer.
bool PresentRenderer() {
    WindowState& ws = windowState;
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(ws.renderer, &width, &height) != 0 || width <= 0 || height <= 0) {
        return false;
    }
    UpdateTexture();
    const Placement place = PlacePicture(width, height, ws.view.width, ws.view.height);
    const SDL_Rect target{place.left, place.top, ws.view.width * place.scale,
                          ws.view.height * place.scale};
    SDL_SetRenderDrawColor(ws.renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(ws.renderer);
    SDL_RenderCopy(ws.renderer, ws.texture, nullptr, &target);
    SDL_RenderPresent(ws.renderer);
    return true;
}

void Present() {
    WindowState& ws = windowState;
    if (ws.window == nullptr) {
        return;
    }
    // A window made larger than any display (without a window manager, any client can) is
    // given back its largest size before anything is drawn at that size.
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(ws.window, &width, &height);
    if (width > ws.maxWidth || height > ws.maxHeight) {
        SDL_SetWindowSize(ws.window, std::min(width, ws.maxWidth), std::min(height, ws.maxHeight));
        ws.whole = true;
        return;
    }
    const bool shown = ws.renderer != nullptr   ? PresentRenderer()
                       : ws.xSurface != nullptr ? PresentXImage()
                                                : PresentSurface();
    // What could not be shown now goes with everything else the next time.
    ws.whole = !shown;
    ws.resend = false;
}

void PresentAll() {
    windowState.whole = true;
    Present();
}

// Sends the whole window again, as it is (a renderer draws all of it anyway).
void PresentExposed() {
    windowState.resend = true;
    Present();
}

// Sets up the renderer path on the window: an accelerated renderer and a streaming texture of
// video memory. False when no renderer can be had; nothing is left of the attempt then.
bool StartRenderer() {
    WindowState& ws = windowState;
    // The user's choice of renderer, if any, comes first; SDL does not fall back from it.
    if (SDL_getenv("SDL_RENDER_DRIVER") != nullptr) {
        ws.renderer = SDL_CreateRenderer(ws.window, -1, SDL_RENDERER_ACCELERATED);
    }
    for (const char* wanted : RendererDrivers) {
        for (int i = 0; i < SDL_GetNumRenderDrivers() && ws.renderer == nullptr; ++i) {
            SDL_RendererInfo info;
            if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcasecmp(info.name, wanted) == 0) {
                ws.renderer = SDL_CreateRenderer(ws.window, i, SDL_RENDERER_ACCELERATED);
            }
        }
    }
    if (ws.renderer == nullptr) {
        return false;
    }
    ws.texture = SDL_CreateTexture(ws.renderer, SDL_PIXELFORMAT_ARGB8888,
                                   SDL_TEXTUREACCESS_STREAMING, ws.view.width, ws.view.height);
    if (ws.texture == nullptr) {
        SDL_DestroyRenderer(ws.renderer);
        ws.renderer = nullptr;
        return false;
    }
    SDL_SetTextureScaleMode(ws.texture, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(ws.texture, SDL_BLENDMODE_NONE);
    MapPalette(SDL_PIXELFORMAT_ARGB8888);
    return true;
}

// --- The window ----------------------------------------------------------------------------

// The window's icon: the program's own (icon.h), in the mode's colours.
void SetIcon(SDL_Window* window, const Palette& palette) {
    constexpr int Size = 32;
    std::array<uint8_t, Size * Size> indices{};
    Canvas canvas{indices.data(), Size, Size};
    if (!PaintIcon(canvas)) {
        return;
    }
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, Size, Size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) {
        return;
    }
    for (int y = 0; y < Size; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(icon->pixels) +
                                                static_cast<ptrdiff_t>(y) * icon->pitch);
        for (int x = 0; x < Size; ++x) {
            const Rgb c = palette[indices[static_cast<size_t>(y * Size + x)] & 15];
            row[x] = SDL_MapRGB(icon->format, c.r, c.g, c.b);
        }
    }
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// Opens the window for `view` and the way to show it. False when either cannot be had;
// nothing stays open then but SDL itself.
bool OpenWindow(const VideoView& view) {
    WindowState& ws = windowState;
    ws = WindowState{};
    ws.view = view;
    ws.x11 = OnX11();
    if (ws.x11) {
        // The window surface as X11 shared memory, without the GL stack a renderer would load.
        // SDL reads this at the first SDL_GetWindowSurface.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // SDL reports nothing for some keys: their X events count them.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    // The largest whole multiple of the mode that fits the desktop's usable area, centred in it.
    SDL_Rect usable{0, 0, view.width, view.height};
    int scale = 1;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = FitScale(usable.w, usable.h, view.width, view.height);
    }
    ws.maxWidth = view.width;
    ws.maxHeight = view.height;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0) {
            ws.maxWidth = std::max(ws.maxWidth, bounds.w);
            ws.maxHeight = std::max(ws.maxHeight, bounds.h);
        }
    }
    const int width = view.width * scale;
    const int height = view.height * scale;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!ws.x11) {
        flags |= SDL_WINDOW_OPENGL;  // a renderer shows it, and would recreate it without
    }
    ws.window = SDL_CreateWindow(WindowTitle, usable.x + (usable.w - width) / 2,
                                 usable.y + (usable.h - height) / 2, width, height, flags);
    if (ws.window == nullptr) {
        return false;
    }
    SDL_SetWindowMinimumSize(ws.window, view.width, view.height);
    SDL_SetWindowMaximumSize(ws.window, ws.maxWidth, ws.maxHeight);
    if (ws.x11) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(ws.window, &info) && info.subsystem == SDL_SYSWM_X11) {
            ws.xDisplay = info.info.x11.display;
            ws.pauseTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        }
    }
    SetIcon(ws.window, *view.palette);
    int pixelWidth = 0;
    int pixelHeight = 0;
    SDL_GetWindowSizeInPixels(ws.window, &pixelWidth, &pixelHeight);
    const bool surface =
        ws.x11 && ((ws.xDisplay != nullptr && CreateXImage(pixelWidth, pixelHeight)) ||
                   SDL_GetWindowSurface(ws.window) != nullptr);
    if (!surface && !StartRenderer()) {
        return false;
    }
    SDL_ShowWindow(ws.window);
    PresentAll();
    return true;
}

void CloseWindow() {
    WindowState& ws = windowState;
    if (ws.xDisplay != nullptr) {
        DestroyXImage();
        if (ws.xGc != nullptr) {
            XFreeGC(ws.xDisplay, ws.xGc);
        }
    }
    if (ws.pauseTimer >= 0) {
        close(ws.pauseTimer);
    }
    if (ws.texture != nullptr) {
        SDL_DestroyTexture(ws.texture);
    }
    if (ws.renderer != nullptr) {
        SDL_DestroyRenderer(ws.renderer);
    }
    if (ws.window != nullptr) {
        SDL_DestroyWindow(ws.window);
    }
    ws = WindowState{};
}

// --- Full screen ---------------------------------------------------------------------------

// The window named by `window`'s _NET_SUPPORTING_WM_CHECK property, or None.
Window CheckWindow(Display* display, Window window, Atom check) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
        named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) {
        XFree(data);
    }
    return named;
}

// True when an X window manager runs: the root window names a window that names itself, so
// that a property left behind by a window manager that is gone does not count.
bool WindowManagerRuns(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return true;
    }
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) {
        return false;
    }
    const Window named = CheckWindow(display, DefaultRootWindow(display), check);
    if (named == None) {
        return false;
    }
    // The named window may be gone: that error is expected here, not SDL's to report.
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler(CatchXError);
    const Window self = CheckWindow(display, named, check);
    XSync(display, False);
    XSetErrorHandler(previous);
    return self == named;
}

void ToggleFullScreen() {
    WindowState& ws = windowState;
    switch (ws.full) {
        case FullScreen::Off:
            if (!ws.x11 || WindowManagerRuns(ws.window)) {
                if (SDL_SetWindowFullscreen(ws.window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
                    ws.full = FullScreen::Desktop;
                }
            } else {
                // Nobody would carry out the request: cover the display with the window.
                const int index = std::max(0, SDL_GetWindowDisplayIndex(ws.window));
                SDL_Rect bounds;
                if (SDL_GetDisplayBounds(index, &bounds) != 0) {
                    return;
                }
                SDL_GetWindowPosition(ws.window, &ws.windowed.x, &ws.windowed.y);
                SDL_GetWindowSize(ws.window, &ws.windowed.w, &ws.windowed.h);
                SDL_SetWindowBordered(ws.window, SDL_FALSE);
                SDL_SetWindowPosition(ws.window, bounds.x, bounds.y);
                SDL_SetWindowSize(ws.window, bounds.w, bounds.h);
                SDL_RaiseWindow(ws.window);
                ws.full = FullScreen::Covering;
            }
            break;
        case FullScreen::Desktop:
            SDL_SetWindowFullscreen(ws.window, 0);
            ws.full = FullScreen::Off;
            break;
        case FullScreen::Covering:
            SDL_SetWindowSize(ws.window, ws.windowed.w, ws.windowed.h);
            SDL_SetWindowPosition(ws.window, ws.windowed.x, ws.windowed.y);
            SDL_SetWindowBordered(ws.window, SDL_TRUE);
            ws.full = FullScreen::Off;
            break;
    }
    SDL_ShowCursor(ws.full == FullScreen::Off ? SDL_ENABLE : SDL_DISABLE);
    PresentAll();
}

// --- Events --------------------------------------------------------------------------------

bool IsAltEnter(const SDL_Keysym& key) {
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0 &&
           (key.mod & (KMOD_CTRL | KMOD_SHIFT | KMOD_GUI)) == 0;
}

// Shift, Ctrl, Alt (AltGr too), Super and the lock keys put nothing in the buffer.
bool IsModifierOrLock(const SDL_Keysym& key) {
    switch (key.scancode) {
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_MODE:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK:
            return true;
        default:
            break;
    }
    // The layout can put a modifier on another key.
    switch (key.sym) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK:
            return true;
        default:
            return false;
    }
}

bool IsCtrlPause(const SDL_Keysym& key) {
    return (key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_PAUSE) &&
           (key.mod & KMOD_CTRL) != 0;
}

// Shift, Ctrl, Alt, Meta, Super, Hyper, the lock keys and the ISO level and group keys.
bool IsModifierKeySym(KeySym sym) {
    return (sym >= XK_Shift_L && sym <= XK_Hyper_R) ||
           (sym >= XK_ISO_Lock && sym <= XK_ISO_Level5_Lock) || sym == XK_Mode_switch ||
           sym == XK_Num_Lock || sym == XK_Scroll_Lock;
}

// An X key press SDL sent no key event for: a keystroke unless its key is a modifier or a
// lock.
void TakeUntranslatedKey(WindowInput& input) {
    WindowState& ws = windowState;
    if (!ws.xKeyPending) {
        return;
    }
    ws.xKeyPending = false;
    if (!IsModifierKeySym(XLookupKeysym(&ws.xKey, 0))) {
        input.keystroke = true;
    }
}

void TakeEvent(const SDL_Event& event, WindowInput& input) {
    WindowState& ws = windowState;
    // SDL puts its key event right behind the X event it came from; anything else there means
    // it sent none.
    if (event.type != SDL_KEYDOWN) {
        TakeUntranslatedKey(input);
    }
    switch (event.type) {
        case SDL_SYSWMEVENT:
            if (event.syswm.msg != nullptr && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
                XEvent& x = event.syswm.msg->msg.x11.event;
                if (x.type == KeyPress) {
                    ws.xKeyPending = true;
                    ws.xKey = x.xkey;
                } else if (x.type == MappingNotify) {
                    // The keys' symbols as they are now, for the next untranslated key.
                    XRefreshKeyboardMapping(&x.xmapping);
                }
            }
            break;
        case SDL_KEYDOWN:
            ws.xKeyPending = false;
            if (IsAltEnter(event.key.keysym)) {
                if (event.key.repeat == 0) {
                    ToggleFullScreen();
                }
                break;
            }
            if (IsModifierOrLock(event.key.keysym)) {
                break;
            }
            if (IsCtrlPause(event.key.keysym)) {
                input.ctrlBreak = true;
            }
            input.keystroke = true;
            break;
        case SDL_QUIT:  // the close button, or the desktop asking the program to quit
            input.keystroke = true;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_EXPOSED:
                    PresentExposed();
                    break;
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    PresentAll();
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    input.keystroke = true;
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

// --- The window system ---------------------------------------------------------------------

void PollEvents(WindowInput& input) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        TakeEvent(event, input);
    }
    TakeUntranslatedKey(input);
}

void WaitForEvents(int64_t deadline, WindowInput& input);

bool Start(std::string_view driver) {
    return StartVideo(driver);
}

bool Open(const VideoView& view) {
    if (OpenWindow(view)) {
        return true;
    }
    CloseWindow();
    return false;
}

void Refresh(std::span<const PixelRect> changed) {
    windowState.refresh = changed;
    Present();
    windowState.refresh = {};
}

void Stop() {
    CloseWindow();
    SDL_Quit();
}

void WaitForEvents(int64_t deadline, WindowInput& input) {
    WindowState& ws = windowState;
    itimerspec expiry{};
    expiry.it_value = ToTimespec(deadline);
    if (ws.xDisplay == nullptr || ws.pauseTimer < 0 ||
        timerfd_settime(ws.pauseTimer, TFD_TIMER_ABSTIME, &expiry, nullptr) != 0) {
        // SDL's own wait counts whole ticks of its millisecond clock and can overrun by up to
        // one, so it is given a millisecond less than the whole milliseconds left; the
        // console sleeps the rest. In SDL 2.26 wait with an event: after a wait without one,
        // the next poll can miss an event that is waiting.
        for (;;) {
            const int64_t wait = (deadline - MonotonicNanos()) / NanosPerMilli - 1;
            if (wait < 1) {
                return;
            }
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, static_cast<int>(wait)) != 0) {
                TakeEvent(event, input);
            }
            PollEvents(input);
        }
    }
    // On X11 everything that reaches the window comes through the display connection: once
    // SDL's and the display library's queues are empty and what was sent is flushed, wait on
    // the connection and on a timer set to the deadline itself (a poll's own timeout may end
    // a thousandth of it late). A pause then wakes the program once, at its end.
    for (;;) {
        PollEvents(input);
        XFlush(ws.xDisplay);
        if (XEventsQueued(ws.xDisplay, QueuedAlready) > 0) {
            continue;
        }
        pollfd waits[2] = {{ConnectionNumber(ws.xDisplay), POLLIN, 0}, {ws.pauseTimer, POLLIN, 0}};
        const int ready = ppoll(waits, 2, nullptr, nullptr);
        if (ready < 0 && errno != EINTR) {
            return;  // not expected of valid descriptors; the console sleeps what is left
        }
        if (ready > 0 && (waits[1].revents & POLLIN) != 0) {
            uint64_t expirations = 0;
            const ssize_t got = read(ws.pauseTimer, &expirations, sizeof expirations);
            static_cast<void>(got);
            return;
        }
    }
}

}  // namespace

const WindowSystem& SdlWindowSystem() {
    static const WindowSystem system{Start, Open, Refresh, PollEvents, WaitForEvents, Stop};
    return system;
}

// SDL's own Wayland driver, through a renderer, until the program's own client takes over.
const WindowSystem& WaylandWindowSystem() {
    return SdlWindowSystem();
}
