#pragma once
// The SDL window's side of the console (platform/sdl/console.cpp). The window unit
// (platform/sdl/window.cpp) owns SDL: its start, the window, presenting and every event. The
// console only asks it for what the keyboard buffer must see, in KeyPressed and during a pause.
#include <cstdint>

// What window events put in the keyboard buffer.
struct WindowInput {
    bool keystroke = false;  // any key but a modifier or lock alone, or a close request
    bool ctrlBreak = false;  // Ctrl+Pause, which is a keystroke too
};

// True between a successful DisplayOpen and DisplayClose.
bool WindowIsOpen();

// Handles every window event already waiting: the window is kept alive (exposed, resized,
// Alt+Enter), and keystrokes are added to `input`. Does nothing when the window is not open.
void WindowPoll(WindowInput& input);

// Handles window events as they come until `deadline` on CLOCK_MONOTONIC (ns), or about a
// millisecond before it where the wait can only be timed in whole milliseconds: the console
// sleeps whatever is left. The console's pause calls it after the refresh.
void WindowWaitUntil(int64_t deadline, WindowInput& input);
