#include "platform/console/signals.h"

#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/console/clock.h"
#include "platform/console/console_text.h"
#include "platform/console/terminal_restore.h"
#include "platform/output/write_signals.h"

namespace {

// Set by the signal handlers.
volatile sig_atomic_t breakFlag = 0;    // Ctrl-Break: SIGINT, or Ctrl+Pause in the window
volatile sig_atomic_t interrupted = 0;  // a SIGINT came
volatile sig_atomic_t quitFlag = 0;     // SIGTERM

// The status a failure decided, or NoFailure.
std::atomic<int> failure{NoFailure};
// The program's own end, once ConsoleEnding has decided it.
std::atomic<bool> endingDecided{false};
std::atomic<int> endingStatus{0};
std::atomic<bool> endingBreakText{false};
// Taken by whichever end writes BreakText.
std::atomic<bool> breakTextTaken{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "used in signal handlers");

// Fires WatchdogNanos after the first break or quit request: a timer of its own whose
// WatchdogSignal carries its address, or where the system gives the process no such timer (no
// pending signal left to it: ulimit -i 0) the process's interval timer, whose signal comes from
// the kernel, as no other process's can.
constexpr int WatchdogSignal = SIGALRM;
enum class WatchdogTimer { Own, Interval };
timer_t watchdog{};
WatchdogTimer watchdogTimer = WatchdogTimer::Own;
volatile sig_atomic_t watchdogArmed = 0;

// The end without the program's own shutdown, from a signal handler: the terminal as the
// display found it, what ConsoleHalt would write, then the same status; once the program's
// own end has begun, that end's status. Nothing here waits for the console.
// Async-signal-safe.
[[noreturn]] void EndNow() {
    RestoreTerminal();
    ConsoleEnd end = DecideEnd(0, failure.load(), breakFlag != 0);
    if (endingDecided.load()) {
        end = {endingStatus.load(), endingBreakText.load()};
    }
    if (end.breakText) {
        WriteBreakText();
    }
    _exit(end.status);
}

void ArmWatchdog() {
    if (watchdogArmed != 0) {
        return;
    }
    watchdogArmed = 1;
    if (watchdogTimer == WatchdogTimer::Own) {
        itimerspec expiry{};
        expiry.it_value = ToTimespec(WatchdogNanos);
        timer_settime(watchdog, 0, &expiry, nullptr);
        return;
    }
    itimerval expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(WatchdogNanos / NanosPerSecond);
    expiry.it_value.tv_usec = static_cast<suseconds_t>(WatchdogNanos % NanosPerSecond / 1000);
    setitimer(ITIMER_REAL, &expiry, nullptr);
}

// True for the watchdog's own signal: sent by its timer, never by another process.
bool FromWatchdog(const siginfo_t& info) {
    if (watchdogTimer == WatchdogTimer::Own) {
        return info.si_code == SI_TIMER && info.si_value.sival_ptr == &watchdog;
    }
    return info.si_code == SI_KERNEL;
}

void OnInterrupt(int) {
    if (interrupted != 0) {
        EndNow();  // a second Ctrl+C does not wait
    }
    interrupted = 1;
    breakFlag = 1;
    ArmWatchdog();
}
void OnTerminate(int) {
    quitFlag = 1;
    ArmWatchdog();
}
void OnWatchdog(int, siginfo_t* info, void*) {
    // Only the program's own timer: the same signal from anyone else does nothing.
    if (watchdogArmed != 0 && FromWatchdog(*info)) {
        EndNow();
    }
}

void Catch(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

void CatchWithSender(int signal, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(signal, &action, nullptr);
}

// The signals the program relies on work whatever mask it inherited: a parent can start it
// with any of them blocked.
void UnblockReliedOn() {
    sigset_t reliedOn;
    sigemptyset(&reliedOn);
    for (const int signal : {SIGINT, SIGTERM, WatchdogSignal}) {
        sigaddset(&reliedOn, signal);
    }
    pthread_sigmask(SIG_UNBLOCK, &reliedOn, nullptr);
}

}  // namespace

void StartSignals() {
    sigevent notify{};
    notify.sigev_notify = SIGEV_SIGNAL;
    notify.sigev_signo = WatchdogSignal;
    notify.sigev_value.sival_ptr = &watchdog;
    CatchWithSender(WatchdogSignal, OnWatchdog);
    watchdogTimer = timer_create(CLOCK_MONOTONIC, &notify, &watchdog) == 0
                        ? WatchdogTimer::Own
                        : WatchdogTimer::Interval;
    // A program started with SIGINT ignored (in the background of a script) keeps it ignored.
    struct sigaction previous {};
    if (sigaction(SIGINT, nullptr, &previous) != 0 || previous.sa_handler != SIG_IGN) {
        Catch(SIGINT, OnInterrupt);
    }
    Catch(SIGTERM, OnTerminate);
    CatchWriteSignals();
    UnblockReliedOn();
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

void NoteFailure(int status) {
    failure = status;
}

int Failure() {
    return failure.load();
}

void NoteEnding(ConsoleEnd end) {
    endingStatus = end.status;
    endingBreakText = end.breakText;
    endingDecided = true;
}

void WriteBreakText() {
    if (!breakTextTaken.exchange(true)) {
        WriteConsoleLineNow(BreakText);
    }
}
