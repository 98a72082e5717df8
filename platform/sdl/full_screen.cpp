/*
 * Moves the window between its windowed place and full screen, with state_ deciding what the next
 * toggle does. Leaving undoes the method that was used to enter, even if a window manager has
 * started or gone since.
 */
#include "platform/sdl/full_screen.h"

#include <algorithm>

#include "platform/sdl/x11/window_manager.h"

void FullScreen::CoverDisplay(SDL_Window* window) {
    // SDL reports failure as a negative index; the first display then stands in.
    const int index = std::max(0, SDL_GetWindowDisplayIndex(window));
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(index, &bounds) != 0) {
        return;
    }
    // Saved before the border, position and size change, since the way back restores these values.
    SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    SDL_RaiseWindow(window);
    state_ = State::Covering;
}

void FullScreen::Toggle(SDL_Window* window, Display* x) {
    switch (state_) {
        case State::Off:
            if (x == nullptr || WindowManagerRuns(x)) {
                if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
                    state_ = State::Desktop;
                }
            } else {
                // Nobody would carry out the request: cover the display with the window.
                CoverDisplay(window);
            }
            break;
        case State::Desktop:
            SDL_SetWindowFullscreen(window, 0);
            state_ = State::Off;
            break;
        case State::Covering:
            SDL_SetWindowSize(window, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
            SDL_SetWindowBordered(window, SDL_TRUE);
            state_ = State::Off;
            break;
    }
    // Follows the state reached, not the one asked for: after a failed switch state_ is still Off
    // and the cursor stays visible.
    SDL_ShowCursor(state_ == State::Off ? SDL_ENABLE : SDL_DISABLE);
}
