#pragma once
// Which window systems the desktop window tries, in order. Pure: desktop.cpp gives it the
// environment and starts what it answers.
#include <string>
#include <string_view>
#include <vector>

// The environment variables the choice reads; null when unset.
struct DisplayEnvironment {
    const char* sdlVideoDriver = nullptr;  // SDL_VIDEODRIVER: the user's choice, in order
    const char* waylandDisplay = nullptr;  // WAYLAND_DISPLAY
    const char* xDisplay = nullptr;        // DISPLAY
};

struct DisplayAttempt {
    bool wayland = false;   // the program's own Wayland client
    std::string sdlDriver;  // otherwise SDL with this video driver
    bool operator==(const DisplayAttempt&) const = default;
};

// With SDL_VIDEODRIVER set, its comma-separated names in order ("wayland" is the program's own
// client, any other name SDL's driver of that name). Otherwise Wayland when WAYLAND_DISPLAY
// is set (a Wayland desktop sets DISPLAY too, for its X server), then X11 when DISPLAY is set,
// then KMSDRM.
std::vector<DisplayAttempt> ChooseDisplays(const DisplayEnvironment& env);
