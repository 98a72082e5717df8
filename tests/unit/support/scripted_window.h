#pragma once
// The test side of the scripted desktop window (scripted_window.cpp), linked with the terminal
// console in place of platform/window/desktop.cpp: a display with no hardware, and a window
// whose wait for events ends when the test says, before its deadline or after it.
// Single-threaded, like the program.
#include <cstdint>

namespace scripted_window {

// From now on WindowWaitUntil returns `offset` nanoseconds after the deadline it is given:
// before it when negative, at once when that moment has passed. 0 after start.
void SetWaitEnd(int64_t offset);

// The deadline of the last WindowWaitUntil, on the console's clock (clock.h); 0 before any.
int64_t LastDeadline();

// From now on DisplayOpen opens a screen (true) or cannot show one (false, after start), and
// each DisplayRefresh of an open screen takes `nanos` (0 after start).
void SetScreen(bool opens, int64_t refreshNanos);

// When the last DisplayRefresh of an open screen began, on the console's clock; 0 before any.
int64_t LastRefreshStart();

}  // namespace scripted_window
