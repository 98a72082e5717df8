#pragma once
// The signals of the desktop program, for the terminal console (terminal_console.cpp): SIGINT
// as Ctrl-Break, SIGTERM as a quit request, and the watchdog that ends the process when the
// display keeps the program from its own end. The console calls StartSignals first, as the
// program starts; the rest as the run goes.
#include <cstdint>

#include "platform/console/console_backend.h"

// A break or a quit request ends the process within this, whether or not the display lets the
// program get to its own end: the normal end takes at most a frame and the shutdown.
constexpr int64_t WatchdogNanos = 1'500'000'000;

// Takes SIGINT, unless the program was started with it ignored (in the background of a script),
// and SIGTERM, and sets up the watchdog, whose signal only its own timer sends; unblocks the
// three, whatever mask the program inherited. From here on no write ends the process by
// SIGPIPE or SIGXFSZ: it fails with its error (CatchWriteSignals, write_signals.h).
void StartSignals();

// A Ctrl-Break from the window (Ctrl+Pause). No watchdog: the window answers.
void NoteBreak();

// True once a break (SIGINT or NoteBreak) or a quit request (SIGTERM) came.
bool BreakRequested();
bool QuitRequested();

// A failure decided the exit status (ConsoleFail), or NoFailure. Async-signal-safe.
void NoteFailure(int status);
int Failure();

// The program's own end has begun, and ends this way (ConsoleEnding): so does an end by the
// watchdog or a second Ctrl+C from here on, should the program's end not get through.
void NoteEnding(ConsoleEnd end);

// BreakText and a line end on the console without waiting, once: by the program's own end or
// by the watchdog's, whichever comes first.
void WriteBreakText();
