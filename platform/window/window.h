#pragma once
// The desktop window as the console sees it (platform/console/terminal_console.cpp): the
// keyboard buffer's source, and the wait of a pause. The window itself is the display service
// (platform/graph/display.h), on whichever window system desktop.cpp chose.
#include <cstdint>

// What window events put in the keyboard buffer.
struct WindowInput {
    bool keystroke = false;  // any key but a modifier or lock alone, or a close request
    bool ctrlBreak = false;  // Ctrl+Pause, which is a keystroke too
};

// Handles every window event already waiting: the window is kept alive (exposed, resized,
// Alt+Enter), and keystrokes are added to `input`. Does nothing when the window is not open.
void WindowPoll(WindowInput& input);

// Handles window events as they come until `deadline` on the console's clock (clock.h), or
// about a millisecond before it where the wait can only be timed in whole milliseconds: the
// console sleeps whatever is left. The console's pause calls it after the refresh.
void WindowWaitUntil(int64_t deadline, WindowInput& input);
