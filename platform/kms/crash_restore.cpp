#include "platform/kms/crash_restore.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace {

// The crashes: caught whatever takes them now (a sanitizer's handler runs after the restore).
constexpr std::array<int, 7> Crashes = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

// The signals whose default action is no end of the process.
constexpr std::array<int, 9> NoEnd = {SIGKILL,  SIGSTOP, SIGCHLD, SIGCONT, SIGURG,
                                      SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU};

std::atomic<void (*)()> crashRestore{nullptr};
std::array<struct sigaction, NSIG> previous{};
std::array<bool, NSIG> held{};  // caught here, with previous[signal] to go back to
bool caught = false;

bool Listed(int signal, auto& list) {
    return std::find(list.begin(), list.end(), signal) != list.end();
}

void OnCrash(int signal) {
    if (void (*restore)() = crashRestore.exchange(nullptr)) {
        restore();
    }
    sigaction(signal, &previous[signal], nullptr);
    // A fault comes back as the instruction runs again; a signal sent from outside is sent
    // again. Either way, the previous action takes it once this handler returns.
    raise(signal);
}

}  // namespace

void CatchCrashes(void (*restore)()) {
    crashRestore = restore;
    if (caught) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction now {};
        // The C library's own signals cannot be looked at: they are left alone.
        if (Listed(signal, NoEnd) || sigaction(signal, nullptr, &now) != 0) {
            continue;
        }
        // Any other signal that would end the process as it is, its default end.
        const bool ends = Listed(signal, Crashes) ||
                          ((now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_DFL);
        held[signal] = ends && sigaction(signal, &action, &previous[signal]) == 0;
    }
    caught = true;
}

void ReleaseCrashes() {
    crashRestore = nullptr;
    if (!caught) {
        return;
    }
    for (int signal = 1; signal < NSIG; ++signal) {
        if (held[signal]) {
            sigaction(signal, &previous[signal], nullptr);
            held[signal] = false;
        }
    }
    caught = false;
}
