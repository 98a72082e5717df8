#pragma once
// The window's key presses, in the keyboard rule's terms (platform/console/keys.h). The SDL
// window (window.cpp) hands it every SDL event and acts on the meaning it gives.
//
// A keystroke is an SDL key event of any key but a modifier or lock. On X11 a key SDL does not
// translate (it reports nothing for some 45 keysyms, such as XF86Explorer or Linefeed) counts
// too: its X key press (SDL passes it on as SDL_SYSWMEVENT) with no SDL key event behind it.
#include <SDL.h>
#include <X11/Xlib.h>

#include "platform/console/keys.h"

class KeyInput {
  public:
    // `x` is the window's X display when it is on X11 (its events are enabled then), and null
    // elsewhere.
    explicit KeyInput(Display* x) : x_(x) {}

    // What `event` means for the keyboard buffer, or what an X key press before it meant;
    // Nothing for any other event, and for the auto-repeat of Alt+Enter, which toggles full
    // screen once per press.
    KeyMeaning Take(const SDL_Event& event);

    // What an X key press that SDL sent no key event for means, once the events waiting have
    // been taken.
    KeyMeaning Flush();

  private:
    Display* x_;
    // An X key press seen before SDL's own key event for it, if SDL sends one.
    bool pending_ = false;
    XKeyEvent key_{};
};
