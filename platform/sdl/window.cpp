// The desktop window through SDL (X11, and KMSDRM): the window itself, its events and its
// pause, as the window system desktop.cpp runs (window_system.h). The window owns the units it
// uses: the presenter that shows the picture (presenter.h), full screen (full_screen.h), the
// key input (key_input.h) and, on X11, the pause's wait (x11/pause_wait.h).
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "platform/console/clock.h"
#include "platform/graph/icon.h"
#include "platform/sdl/full_screen.h"
#include "platform/sdl/key_input.h"
#include "platform/sdl/presenter.h"
#include "platform/sdl/renderer_presenter.h"
#include "platform/sdl/surface_presenter.h"
#include "platform/sdl/video.h"
#include "platform/sdl/x11/pause_wait.h"
#include "platform/sdl/x11/shared_image.h"
#include "platform/sdl/x11/x_window.h"
#include "platform/window/key_press.h"
#include "platform/window/window_names.h"
#include "platform/window/window_system.h"

namespace {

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

class SdlWindow {
  public:
    SdlWindow() = default;
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Opens the window for `view`, shows it and the whole picture. False when the window or a
    // way to show it cannot be had; the destructor closes what was opened.
    bool Open(const VideoView& view);
    void Refresh(std::span<const PixelRect> changed) { Present(changed); }
    void Poll(WindowInput& input);
    void WaitUntil(int64_t deadline, WindowInput& input);

  private:
    bool Create(bool x11);
    bool MakePresenter(bool x11);
    void Present(std::span<const PixelRect> changed);
    void PresentAll();
    void PresentExposed();
    void Take(const SDL_Event& event, WindowInput& input);
    void TakeKey(const KeyInput::Press& press, WindowInput& input);
    void TakeWindowEvent(const SDL_WindowEvent& event, WindowInput& input);
    void WaitWithSdl(int64_t deadline, WindowInput& input);

    VideoView view_;
    SDL_Window* window_ = nullptr;
    XWindowOf x_;  // on X11
    // No window may be larger than this (the largest display), so no image that shows it is.
    int maxWidth_ = 0;
    int maxHeight_ = 0;
    // The next present draws and sends everything (see PresentRequest), or resends it.
    bool whole_ = true;
    bool resend_ = false;
    // The way the picture is shown, once the window is open.
    std::variant<std::monostate, SharedImagePresenter, SurfacePresenter, RendererPresenter>
        presenter_;
    FullScreen fullScreen_;
    std::optional<KeyInput> keys_;
    std::optional<XPauseWait> pause_;  // on X11
};

SdlWindow::~SdlWindow() {
    presenter_.emplace<std::monostate>();
    pause_.reset();
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
}

// Makes the window, hidden: the largest whole multiple of the mode that fits the desktop's
// usable area, centred in it, and never smaller than the mode nor larger than any display.
bool SdlWindow::Create(bool x11) {
    SDL_Rect usable{0, 0, view_.width, view_.height};
    int scale = 1;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        scale = FitScale(usable.w, usable.h, view_.width, view_.height);
    }
    maxWidth_ = view_.width;
    maxHeight_ = view_.height;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0) {
            maxWidth_ = std::max(maxWidth_, bounds.w);
            maxHeight_ = std::max(maxHeight_, bounds.h);
        }
    }
    const int width = view_.width * scale;
    const int height = view_.height * scale;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!x11) {
        flags |= SDL_WINDOW_OPENGL;  // a renderer shows it, and would recreate it without
    }
    window_ = SDL_CreateWindow(WindowTitle, usable.x + (usable.w - width) / 2,
                               usable.y + (usable.h - height) / 2, width, height, flags);
    if (window_ == nullptr) {
        return false;
    }
    SDL_SetWindowMinimumSize(window_, view_.width, view_.height);
    SDL_SetWindowMaximumSize(window_, maxWidth_, maxHeight_);
    return true;
}

// The cheapest way to show the picture that works here: on X11 the window's own image, or
// SDL's window surface where the image cannot take the visual; elsewhere, and where neither
// works, a renderer.
bool SdlWindow::MakePresenter(bool x11) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    if (x_.display != nullptr &&
        presenter_.emplace<SharedImagePresenter>(window_, x_.display, x_.window)
            .Start(width, height)) {
        return true;
    }
    if (x11 && SDL_GetWindowSurface(window_) != nullptr) {
        presenter_.emplace<SurfacePresenter>(window_);
        return true;
    }
    if (presenter_.emplace<RendererPresenter>().Start(window_, view_)) {
        return true;
    }
    presenter_.emplace<std::monostate>();
    return false;
}

bool SdlWindow::Open(const VideoView& view) {
    view_ = view;
    const bool x11 = VideoOnX11();
    if (x11) {
        // The window surface as X11 shared memory, without the GL stack a renderer would load.
        // SDL reads this at the first SDL_GetWindowSurface.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // The keys come from X's own key presses.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    }
    if (!Create(x11)) {
        return false;
    }
    x_ = x11 ? XWindowOfSdl(window_) : XWindowOf{};
    if (x_.display != nullptr) {
        pause_.emplace(x_.display);
    }
    keys_.emplace(x_.display);
    SetIcon(window_, *view.palette);
    if (!MakePresenter(x11)) {
        return false;
    }
    if (x_.display != nullptr) {
        // A renderer may have made the X window anew: the class goes on the one shown.
        x_ = XWindowOfSdl(window_);
        SetWindowClass(x_, WindowAppId);
    }
    SDL_ShowWindow(window_);
    PresentAll();
    return true;
}

void SdlWindow::Present(std::span<const PixelRect> changed) {
    // A window made larger than any display (without a window manager, any client can) is
    // given back its largest size before anything is drawn at that size.
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (width > maxWidth_ || height > maxHeight_) {
        SDL_SetWindowSize(window_, std::min(width, maxWidth_), std::min(height, maxHeight_));
        whole_ = true;
        return;
    }
    // What could not be shown now goes with everything else the next time.
    const PresentRequest request{view_, changed, whole_, resend_};
    whole_ = !std::visit(
        [&request](auto& presenter) {
            if constexpr (std::is_same_v<std::decay_t<decltype(presenter)>, std::monostate>) {
                return false;
            } else {
                return presenter.Present(request);
            }
        },
        presenter_);
    resend_ = false;
}

void SdlWindow::PresentAll() {
    whole_ = true;
    Present({});
}

// Sends the whole window again, as it is.
void SdlWindow::PresentExposed() {
    resend_ = true;
    Present({});
}

void SdlWindow::TakeKey(const KeyInput::Press& press, WindowInput& input) {
    if (TakeKeyPress(press.meaning, press.repeat, input)) {
        fullScreen_.Toggle(window_, x_.display);
        PresentAll();
    }
}

void SdlWindow::TakeWindowEvent(const SDL_WindowEvent& event, WindowInput& input) {
    switch (event.event) {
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
}

void SdlWindow::Take(const SDL_Event& event, WindowInput& input) {
    switch (event.type) {
        case SDL_SYSWMEVENT:
        case SDL_KEYDOWN:
            TakeKey(keys_->Take(event), input);
            break;
        case SDL_QUIT:  // the close button, or the desktop asking the program to quit
            input.keystroke = true;
            break;
        case SDL_WINDOWEVENT:
            TakeWindowEvent(event.window, input);
            break;
        default:
            break;
    }
}

void SdlWindow::Poll(WindowInput& input) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        Take(event, input);
    }
}

// SDL's own wait counts whole ticks of its millisecond clock and can overrun by up to one, so
// it is given a millisecond less than the whole milliseconds left; the console sleeps the
// rest. In SDL 2.26 wait with an event: after a wait without one, the next poll can miss an
// event that is waiting.
void SdlWindow::WaitWithSdl(int64_t deadline, WindowInput& input) {
    for (;;) {
        const int64_t wait = (deadline - MonotonicNanos()) / NanosPerMilli - 1;
        if (wait < 1) {
            return;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(wait)) != 0) {
            Take(event, input);
        }
        Poll(input);
    }
}

void SdlWindow::WaitUntil(int64_t deadline, WindowInput& input) {
    if (!pause_.has_value() || !pause_->Arm(deadline)) {
        WaitWithSdl(deadline, input);
        return;
    }
    for (;;) {
        Poll(input);
        if (pause_->Wait() != XPauseWait::Wake::Events) {
            return;
        }
    }
}

// The window while it is open, made by Open and closed by Stop. Never destroyed at exit: the
// process may be ending because the display has gone (the X library exits then), and closing
// the window would call into the display again.
SdlWindow* window = nullptr;

bool StartX11() {
    return StartVideo("x11");
}

bool Open(const VideoView& view) {
    window = new SdlWindow();
    if (!window->Open(view)) {
        delete window;
        window = nullptr;
        return false;
    }
    return true;
}

void Refresh(std::span<const PixelRect> changed) {
    if (window != nullptr) {
        window->Refresh(changed);
    }
}

void PollEvents(WindowInput& input) {
    if (window != nullptr) {
        window->Poll(input);
    }
}

void WaitForEvents(int64_t deadline, WindowInput& input) {
    if (window != nullptr) {
        window->WaitUntil(deadline, input);
    }
}

void Stop() {
    delete window;
    window = nullptr;
    SDL_Quit();
}

}  // namespace

// SDL's X11 driver, a row of the desktop window's table (the console's is platform/kms).
const WindowSystem& X11WindowSystem() {
    static const WindowSystem system{StartX11, Open, Refresh, PollEvents, WaitForEvents, Stop};
    return system;
}
