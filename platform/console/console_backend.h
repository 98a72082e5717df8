#pragma once
// What each console implementation (terminal_console.cpp here, platform/memory, platform/web)
// gives the rules that every console shares (console_common.cpp: the pause, refreshed at its
// start, and the end after a break). Internal to the console service.
#include <cstdint>
#include <string_view>

#include "platform/console/console.h"

// A monotonic clock in nanoseconds. Delay reads it as a pause begins.
int64_t ConsoleClock();

// Blocks until `deadline` on ConsoleClock, the end of a pause of `ms` milliseconds, queueing
// keystrokes. Delay calls it after the refresh.
void ConsoleWaitUntil(int64_t deadline, uint16_t ms);

// What a break leaves on the console as the process ends, before a line end.
constexpr std::string_view BreakText = "^C";

// How the process ends.
struct ConsoleEnd {
    int status = 0;
    bool breakText = false;  // BreakText and a line end are written first
};

// What a console holds while no failure has decided the status (ConsoleFail).
constexpr int NoFailure = -1;

// The failure a console keeps when one is decided: none when a break came first, since a run
// that was broken off ends as a break ("^C" and BreakExitStatus) however it then ends; what
// comes after a failure changes nothing. Every console's ConsoleFail asks it.
constexpr int FailureToKeep(int status, bool breakRequested) {
    return breakRequested ? NoFailure : status;
}

// The end of a program that ends with `status`: with the status of a failure if there was one,
// otherwise after a break with BreakText and BreakExitStatus. Async-signal-safe, so that the
// terminal's watchdog ends the way ConsoleHalt does.
constexpr ConsoleEnd DecideEnd(int status, int failure, bool breakRequested) {
    if (failure != NoFailure) {
        return {failure, false};
    }
    if (breakRequested) {
        return {BreakExitStatus, true};
    }
    return {status, false};
}

// The program's own end begins with `status`: how it ends, DecideEnd with this console's
// failure and break flag. An end the console brings about by itself from here on (the terminal's
// watchdog, a second Ctrl+C) is the same. ConsoleHalt calls it first.
ConsoleEnd ConsoleEnding(int status);

// Empties the keyboard buffer. ConsoleHalt calls it after a break, before ConsoleWriteBreak.
void ConsoleClearKeys();

// Writes BreakText and a line end once, without waiting for a console that does not take them
// at once (a pipe nobody reads, a terminal stopped with Ctrl+S): then they are lost. ConsoleHalt
// calls it after ConsoleClearKeys.
void ConsoleWriteBreak();

// Closes console output and ends the process with `status`. ConsoleHalt's last step.
[[noreturn]] void ConsoleExit(int status);
