#include "platform/console/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/console/clock.h"
#include "platform/console/console.h"

namespace {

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

}  // namespace

void StartSignals() {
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

void NoteBreak() {
    breakFlag = 1;
}

bool BreakRequested() {
    return breakFlag != 0;
}

bool QuitRequested() {
    return quitFlag != 0;
}

bool TakeEnd() {
    return !endTaken.exchange(true);
}
