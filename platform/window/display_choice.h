#pragma once
// Which window systems the desktop window tries, and in what order. Pure: desktop.cpp gives it
// the environment and its table of window systems, and starts what it answers in turn.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

// The variables by which the user chooses; null when unset, and an empty value counts as unset.
struct DisplayEnvironment {
    const char* ballsDisplay = nullptr;    // BALLS_DISPLAY: the program's own names, in order
    const char* sdlVideoDriver = nullptr;  // SDL_VIDEODRIVER: read where its names map onto those
};

// One window system of the table, as the choice sees it.
struct DisplayCandidate {
    std::string_view name;  // its name in BALLS_DISPLAY: "wayland", "x11", "kms"
    // Tried when the user names none: its session is there (the variable that names its
    // display, WAYLAND_DISPLAY or DISPLAY, is set), or it needs none (the console).
    bool inSession = false;
};

// The indices of the candidates to try, in order, each once. BALLS_DISPLAY's comma-separated
// names when it is set; otherwise SDL_VIDEODRIVER's, where they name one of the program's
// (x11, wayland, and KMSDRM for kms); otherwise every candidate in its session, in the
// table's order. Names are matched without regard to case; a name no candidate has is
// skipped, so that a choice of nothing but such names tries nothing.
std::vector<size_t> ChooseDisplays(const DisplayEnvironment& env,
                                   std::span<const DisplayCandidate> candidates);
