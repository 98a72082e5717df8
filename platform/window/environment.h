#pragma once
// A variable of the environment as the desktop window reads it: one set to nothing counts as
// unset, as a shell's `VAR= balls` means. The table of window systems (desktop.cpp) asks it
// which sessions are there, and the X11 connection asks it for DISPLAY.
#include <cstdlib>

// The value of the variable `name`, or null when it is unset or empty.
inline const char* EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}
