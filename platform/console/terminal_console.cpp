// Console services on Linux: text on the terminal the program was started from, the keyboard
// of the desktop window (platform/window), and the break and quit signals (signals.h).
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "platform/console/console_backend.h"
#include "platform/console/console_text.h"
#include "platform/console/signals.h"
#include "platform/console/terminal_restore.h"
#include "platform/window/window.h"

namespace {

// The keyboard buffer. Keystrokes are never read, so all it holds is whether one waits.
bool keystrokeWaiting = false;

// Notes what the window has reported since the last call: a break, a keystroke.
void NoteInput(const WindowInput& input) {
    if (input.ctrlBreak) {
        NoteBreak();
    }
    if (input.keystroke) {
        keystrokeWaiting = true;
    }
}

}  // namespace

void ConsoleStart() {
    // Started with a standard stream closed, the program's own files would take its number,
    // and whatever a library writes on standard error would land in them.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // Every lower number is open by now, so this takes fd itself.
            const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            static_cast<void>(opened);
        }
    }
    setlocale(LC_CTYPE, "");
    StartSignals();
}

void ConsoleWrite(std::string_view text) {
    WriteConsoleText(text);
}

void ConsoleWriteLn(std::string_view text) {
    std::string line(text);
    line.append(ConsoleLineEnd);
    WriteConsoleText(line);
}

void ConsoleFail(int status) {
    NoteFailure(FailureToKeep(status, BreakRequested()));
}

void ConsoleDisplayGone(std::string_view line) {
    ConsoleFail(DisplayGoneStatus);
    WriteErrorLineNow(line);
    ConsoleHalt(DisplayGoneStatus);
}

int64_t ConsoleClock() {
    return MonotonicNanos();
}

void ConsoleWaitUntil(int64_t deadline, uint16_t) {
    // The events handled on the way do not move the deadline.
    WindowInput input;
    WindowWaitUntil(deadline, input);
    NoteInput(input);
    if (ConsoleClock() < deadline) {
        SleepUntil(deadline);
    }
}

bool KeyPressed() {
    WindowInput input;
    WindowPoll(input);
    NoteInput(input);
    return keystrokeWaiting || BreakRequested() || QuitRequested();
}

ConsoleEnd ConsoleEnding(int status) {
    const ConsoleEnd end = DecideEnd(status, Failure(), BreakRequested());
    NoteEnding(end);
    return end;
}

void ConsoleClearKeys() {
    keystrokeWaiting = false;
}

void ConsoleWriteBreak() {
    WriteBreakText();
}

void ConsoleExit(int status) {
    RestoreTerminal();
    CloseConsoleText();
    std::exit(status);
}
