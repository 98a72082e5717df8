#pragma once
// The window's key presses, in the keyboard rule's terms (platform/console/keys.h). The SDL
// window (window.cpp) hands it its key events and X events and acts on the meaning it gives.
//
// On X11 the X server's own key presses are the only source (SDL passes them on as
// SDL_SYSWMEVENT): the rule reads the key's first-level keysym and the modifiers of the
// press's state, so that keys SDL does not translate count as well (it reports nothing for
// some 45 keysyms, such as XF86Explorer or Linefeed). Elsewhere SDL's key events are
// translated (sdl_keysym.h).
#include <SDL.h>
#include <X11/Xlib.h>

#include "platform/console/keys.h"
#include "platform/sdl/x11/x_keys.h"

class KeyInput {
  public:
    // `x` is the window's X display when it is on X11 (its events are enabled then), and null
    // elsewhere.
    explicit KeyInput(Display* x);

    // What `event` means for the keyboard buffer: Nothing for any event that is no key press;
    // `repeat` tells a held key's auto-repeat.
    struct Press {
        KeyMeaning meaning = KeyMeaning::Nothing;
        bool repeat = false;
    };
    Press Take(const SDL_Event& event);

  private:
    Press TakeX(XEvent& event);
    void ReadModifierMap();

    Display* x_;
    ModifierBits modifiers_;
    KeyRepeats repeats_;
};
