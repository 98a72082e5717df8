#pragma once
// What each console implementation (terminal_console.cpp here, platform/memory, platform/web)
// gives the rules that every console shares (console_common.cpp: the pause, refreshed at its
// start, and the end after a break). Internal to the console service.
#include <cstdint>

// A monotonic clock in nanoseconds. Delay reads it as a pause begins.
int64_t ConsoleClock();

// Blocks until `deadline` on ConsoleClock, the end of a pause of `ms` milliseconds, queueing
// keystrokes. Delay calls it after the refresh.
void ConsoleWaitUntil(int64_t deadline, uint16_t ms);

// The program's own end begins: from here on no watchdog ends the process for it. ConsoleHalt
// calls it first.
void ConsoleEnding();

// True when a break was requested during the run. ConsoleHalt asks once, as the program ends.
bool ConsoleBreakRequested();

// Empties the keyboard buffer. ConsoleHalt calls it after a break, before writing "^C".
void ConsoleClearKeys();

// Closes console output and ends the process with `status`. ConsoleHalt's last step.
[[noreturn]] void ConsoleExit(int status);
