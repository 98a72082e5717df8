// Console services on Linux: text on the terminal the program was started from, the keyboard
// of the desktop window (platform/window), SIGINT as Ctrl-Break and SIGTERM as a quit
// request, and the watchdog that ends the process when the display keeps it from ending.
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "platform/console/console_backend.h"
#include "platform/console/console_text.h"
#include "platform/window/window.h"

namespace {

// A break or a quit request ends the process within this, whether or not the display lets the
// program get to its own end: the normal end takes at most a frame and the shutdown.
constexpr int64_t WatchdogNanos = 1'500'000'000;

// Set by the signal handlers.
volatile sig_atomic_t breakFlag = 0;    // Ctrl-Break: SIGINT, or Ctrl+Pause in the window
volatile sig_atomic_t interrupted = 0;  // a SIGINT came
volatile sig_atomic_t quitFlag = 0;     // SIGTERM

// Taken by whichever ends the process: the program's own end, or the watchdog's.
std::atomic<bool> endTaken{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used in signal handlers");

// Fires WatchdogNanos after the first break or quit request.
timer_t watchdog{};
bool watchdogCreated = false;
volatile sig_atomic_t watchdogArmed = 0;

// The keyboard buffer. Keystrokes are never read, so all it holds is whether one waits.
bool keystrokeWaiting = false;

// The end without the program's own shutdown, from a signal handler: what ConsoleHalt would
// write, then the same status. Async-signal-safe.
void EndNow() {
    if (endTaken.exchange(true)) {
        return;  // the program is ending by itself
    }
    int status = 0;
    if (breakFlag != 0) {
        int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            fd = STDERR_FILENO;
        }
        const ssize_t written = write(fd, "^C\n", 3);
        static_cast<void>(written);
        status = BreakExitStatus;
    }
    _exit(status);
}

void ArmWatchdog() {
    if (watchdogArmed != 0 || !watchdogCreated) {
        return;
    }
    watchdogArmed = 1;
    itimerspec expiry{};
    expiry.it_value = ToTimespec(WatchdogNanos);
    timer_settime(watchdog, 0, &expiry, nullptr);
}

void OnInterrupt(int) {
    if (interrupted != 0) {
        EndNow();  // a second Ctrl+C does not wait
        return;
    }
    interrupted = 1;
    breakFlag = 1;
    ArmWatchdog();
}
void OnTerminate(int) {
    quitFlag = 1;
    ArmWatchdog();
}
void OnWatchdog(int) {
    EndNow();
}

void Catch(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

void Take(const WindowInput& input) {
    if (input.ctrlBreak) {
        breakFlag = 1;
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
    sigevent notify{};
    notify.sigev_notify = SIGEV_SIGNAL;
    notify.sigev_signo = SIGALRM;
    Catch(SIGALRM, OnWatchdog);
    watchdogCreated = timer_create(CLOCK_MONOTONIC, &notify, &watchdog) == 0;
    // A program started with SIGINT ignored (in the background of a script) keeps it ignored.
    struct sigaction previous {};
    if (sigaction(SIGINT, nullptr, &previous) != 0 || previous.sa_handler != SIG_IGN) {
        Catch(SIGINT, OnInterrupt);
    }
    Catch(SIGTERM, OnTerminate);
}

void ConsoleWrite(std::string_view text) {
    WriteConsoleText(text);
}

void ConsoleWriteLn(std::string_view text) {
    std::string line(text);
    line.append(ConsoleLineEnd);
    WriteConsoleText(line);
}

int64_t ConsoleClock() {
    return MonotonicNanos();
}

void ConsoleWaitUntil(int64_t deadline, uint16_t) {
    // The events handled on the way do not move the deadline.
    WindowInput input;
    WindowWaitUntil(deadline, input);
    Take(input);
    if (ConsoleClock() < deadline) {
        SleepUntil(deadline);
    }
}

bool KeyPressed() {
    WindowInput input;
    WindowPoll(input);
    Take(input);
    return keystrokeWaiting || breakFlag != 0 || quitFlag != 0;
}

void ConsoleEnding() {
    if (endTaken.exchange(true)) {
        // The watchdog is ending the process at this moment.
        for (;;) {
            pause();
        }
    }
}

bool ConsoleBreakRequested() {
    return breakFlag != 0;
}

void ConsoleClearKeys() {
    keystrokeWaiting = false;
}

void ConsoleExit(int status) {
    CloseConsoleText();
    std::exit(status);
}
