#pragma once
// The test side of the memory display and console (platform/memory): what a test sets up
// before the code under test runs, and what it reads afterwards. Single-threaded, like the
// program.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/graph/display.h"
#include "platform/graph/picture.h"

namespace memory_platform {

// Back to the start: hardware present, display closed, no keystroke, no break, no text, no
// delay hook, counters at zero.
void Reset();

// Display.
void SetHardwarePresent(bool present);                // what DisplayDetect answers
void SetDisplayOpenResult(DisplayOpenResult result);  // what DisplayOpen answers
bool DisplayIsOpen();
int RefreshCount();  // DisplayRefresh calls since Reset
// What the kernel handed over at the last refresh: it covers every pixel drawn before it.
std::span<const PixelRect> RefreshedRects();

// Console.
const std::string& ConsoleText();  // everything written, unconverted; line ends as "\n"
int DelayCount();
// Runs inside every Delay, with its ms, while the balls are on the screen.
void SetDelayHook(std::function<void(uint16_t ms)> hook);
void QueueKeystroke();  // from now on a keystroke is waiting
void SetBreak();        // a Ctrl-Break: the break flag and a keystroke

}  // namespace memory_platform
