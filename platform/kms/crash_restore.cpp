#include "platform/kms/crash_restore.h"

#include <signal.h>

#include <array>
#include <atomic>

namespace {

constexpr std::array<int, 10> Caught = {SIGSEGV, SIGBUS, SIGILL,  SIGFPE, SIGABRT,
                                        SIGTRAP, SIGSYS, SIGQUIT, SIGHUP, SIGXCPU};

std::atomic<void (*)()> crashRestore{nullptr};
std::array<struct sigaction, Caught.size()> previous{};
bool caught = false;

void OnCrash(int signal) {
    if (void (*restore)() = crashRestore.exchange(nullptr)) {
        restore();
    }
    for (size_t i = 0; i < Caught.size(); ++i) {
        if (Caught[i] == signal) {
            sigaction(signal, &previous[i], nullptr);
        }
    }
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
    for (size_t i = 0; i < Caught.size(); ++i) {
        sigaction(Caught[i], &action, &previous[i]);
    }
    caught = true;
}

void ReleaseCrashes() {
    crashRestore = nullptr;
    if (!caught) {
        return;
    }
    for (size_t i = 0; i < Caught.size(); ++i) {
        sigaction(Caught[i], &previous[i], nullptr);
    }
    caught = false;
}
