#pragma once
// Between the SDL display (display.cpp) and the SDL console (console.cpp). The console owns the
// event loop, in Delay and KeyPressed, and hands every event to the window before it looks for
// keystrokes.
#include <SDL.h>

// True between a successful DisplayOpen and DisplayClose.
bool WindowIsOpen();

// Keeps the window alive: shows video memory again when the window is exposed, resized or
// changes full-screen state, and toggles desktop full screen on Alt+Enter (either Enter key;
// its auto-repeat does not toggle again). True when the event was an Alt+Enter press or
// repeat, which is no keystroke.
bool WindowTakeEvent(const SDL_Event& event);
