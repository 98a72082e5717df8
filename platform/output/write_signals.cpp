/*
 * Keeps a failing write from ending the process in two independent ways: a process-wide handler,
 * or a per-thread block whose release compares the pending signals before and after and discards
 * the new ones.
 */
#include "platform/output/write_signals.h"

#include <errno.h>
#include <time.h>

namespace {

constexpr int WriteSignals[] = {SIGPIPE, SIGXFSZ};

void Harmless(int) {}

sigset_t WriteSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : WriteSignals) {
        sigaddset(&set, signal);
    }
    return set;
}

// Takes `signal` off the pending set of the thread or the process, without delivering it.
void TakeBack(int signal) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    const timespec zero{};
    // The zero timeout only polls: with nothing pending it fails with EAGAIN, which ends the loop.
    while (sigtimedwait(&one, nullptr, &zero) < 0 && errno == EINTR) {
    }
}

}  // namespace

void CatchWriteSignals() {
    struct sigaction action {};
    action.sa_handler = Harmless;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : WriteSignals) {
        sigaction(signal, &action, nullptr);
    }
}

WriteSignalHold HoldWriteSignals() {
    const sigset_t set = WriteSignalSet();
    WriteSignalHold hold{};
    pthread_sigmask(SIG_BLOCK, &set, &hold.oldMask);
    sigpending(&hold.waiting);
    return hold;
}

void ReleaseWriteSignals(const WriteSignalHold& hold) {
    const int savedErrno = errno;
    sigset_t pending;
    sigpending(&pending);
    for (const int signal : WriteSignals) {
        // A signal pending both before and after stays: standard signals do not queue, so a second
        // one merges into the first.
        if (sigismember(&pending, signal) == 1 && sigismember(&hold.waiting, signal) != 1) {
            TakeBack(signal);
        }
    }
    // Comes last, since unblocking a signal that is still pending would deliver it.
    pthread_sigmask(SIG_SETMASK, &hold.oldMask, nullptr);
    errno = savedErrno;
}
