#include "platform/console/signals.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "platform/console/clock.h"
#include "platform/console/console_text.h"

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

// Fires WatchdogNanos after the first break or quit request, with WatchdogSignal carrying its
// own address.
constexpr int WatchdogSignal = SIGALRM;
timer_t watchdog{};
bool watchdogCreated = false;
volatile sig_atomic_t watchdogArmed = 0;

// The end without the program's own shutdown, from a signal handler: what ConsoleHalt would
// write, then the same status; once the program's own end has begun, that end's status.
// Nothing here waits for the console. Async-signal-safe.
[[noreturn]] void EndNow() {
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
    if (info->si_code == SI_TIMER && info->si_value.sival_ptr == &watchdog) {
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

// A write to a reader that has gone, or past the file-size limit (ulimit -f), fails with its
// error (EPIPE, EFBIG) instead of ending the process, whoever writes: the program, SDL or the X
// library with its last words. A handler rather than SIG_IGN, so that a program started from
// here gets the default back.
void Harmless(int) {}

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
    watchdogCreated = timer_create(CLOCK_MONOTONIC, &notify, &watchdog) == 0;
    // A program started with SIGINT ignored (in the background of a script) keeps it ignored.
    struct sigaction previous {};
    if (sigaction(SIGINT, nullptr, &previous) != 0 || previous.sa_handler != SIG_IGN) {
        Catch(SIGINT, OnInterrupt);
    }
    Catch(SIGTERM, OnTerminate);
    Catch(SIGPIPE, Harmless);
    Catch(SIGXFSZ, Harmless);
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
