#pragma once
// The X11 side of an SDL window: its display connection and X window, and its class. The SDL
// window (window.cpp) asks for them once it is made.
#include <SDL.h>
#include <X11/Xlib.h>

struct XWindowOf {
    Display* display = nullptr;  // null when the window is not on X11
    Window window = None;
};

// The X11 connection and window of `window`; a null display when it has none.
XWindowOf XWindowOfSdl(SDL_Window* window);

// Sets the window's WM_CLASS, instance and class both, to `name`. Before the window is mapped:
// the desktop reads it then to match the window to its menu entry and icon.
void SetWindowClass(const XWindowOf& x, const char* name);
