#pragma once
// Alt+Enter's full screen for the SDL window (window.cpp): SDL's desktop full screen, carried
// out by the window manager, or where no X window manager runs, the window itself moved and
// sized over its display, and back.
#include <SDL.h>
#include <X11/Xlib.h>

class FullScreen {
  public:
    // Switches `window` to full screen or back. `x` is the window's X display on X11, to see
    // whether a window manager runs, and null elsewhere. The mouse cursor is hidden in full
    // screen. The window presents everything afterwards.
    void Toggle(SDL_Window* window, Display* x);

  private:
    void CoverDisplay(SDL_Window* window);

    enum class State {
        Off,
        Desktop,   // SDL's desktop full screen, carried out by the window manager
        Covering,  // no window manager: the window itself moved and sized over the display
    };
    State state_ = State::Off;
    SDL_Rect windowed_{};  // where the window was before it covered the display
};
