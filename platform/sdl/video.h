#pragma once
// SDL's video, started on one driver at a time. The SDL window system (window.cpp) calls
// StartVideo at its start, once per driver it is asked to try, and SDL_Quit at its stop.
#include <string_view>

// Starts SDL's video on `driver` alone, with the program's settings. True when it runs on a
// real display (x11, wayland or KMSDRM); SDL is shut down again otherwise. On X11 the loss of
// the connection from then on ends the program through ConsoleDisplayGone.
bool StartVideo(std::string_view driver);

// True when SDL's video runs on X11.
bool VideoOnX11();
