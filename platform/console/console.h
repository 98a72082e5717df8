#pragma once
// Console services: text output, the pause, the keyboard buffer and the break flag. Three
// implementations, chosen at link time: the terminal with the desktop window's keyboard
// (terminal_console.cpp), the web page's (platform/web) and a scripted one in memory for tests
// and the replay (platform/memory).
//
// The program calls ConsoleStart first, and ends through ConsoleHalt.
#include <cstdint>
#include <string_view>

// Installs the break (SIGINT) and quit (SIGTERM) handling, whatever signal mask the process
// inherited (a SIGINT ignored at start stays ignored). Call before anything else. From the
// first such request the process ends within 2 s even if the program never gets to ConsoleHalt
// (a display that does not answer, a console that takes nothing): with the text and status
// ConsoleHalt would give, the text only if the console takes it at once. A second break ends
// it at once. From here on no write that fails ends the process by a signal.
void ConsoleStart();

// Text in the program's own character set (Windows-1251), re-encoded for the console. Never
// fails.
void ConsoleWrite(std::string_view text);
void ConsoleWriteLn(std::string_view text = {});

// A failure has decided the exit status: the process ends with `status` whatever break or quit
// request comes after it, and writes no "^C", even when the watchdog or a second Ctrl+C ends
// it. A break that came before it still ends the run as a break. The graphics start failure
// calls it before writing its line, then ends with ConsoleHalt(status); the I/O error stop
// (platform/files) calls it before its report.
void ConsoleFail(int status);

// Blocks for ms milliseconds. The screen shows video memory during the pause, and keystrokes
// are queued.
void Delay(uint16_t ms);

// True when a keystroke is waiting; never removes one. A break or a quit request counts.
bool KeyPressed();

// The exit status of a run that ended after a break.
constexpr int BreakExitStatus = 255;

// The status of a run whose display went away while it ran.
constexpr int DisplayGoneStatus = 1;

// The display went away while the window was open (the desktop console only: its window
// systems call it from wherever they find the connection lost). Writes `line` (ASCII, no line
// end) and a line end on standard error without waiting for it to take them, then ends as
// ConsoleFail(DisplayGoneStatus) and ConsoleHalt(DisplayGoneStatus) would: with status 1
// whatever ends the process after it, or as a break when a break came before it.
[[noreturn]] void ConsoleDisplayGone(std::string_view line);

// Closes console output and ends the process: with the status of a failure (ConsoleFail);
// otherwise after a break with the keyboard buffer emptied, "^C" and a line end written, and
// status 255; otherwise with `status`.
[[noreturn]] void ConsoleHalt(int status);
