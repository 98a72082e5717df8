/*
 * Sends a byte string to a descriptor with repeated writes while SIGPIPE is blocked in the calling
 * thread. WriteAll puts its loop between HoldPipeSignal and ReleasePipeSignal, and the hold
 * carries the earlier mask and the pending state from one to the other.
 */
#include "platform/files/write_all.h"

#include <errno.h>
#include <time.h>
#include <unistd.h>

namespace {

sigset_t PipeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

}  // namespace

PipeSignalHold HoldPipeSignal() {
    const sigset_t pipeSet = PipeSignal();
    PipeSignalHold hold{};
    pthread_sigmask(SIG_BLOCK, &pipeSet, &hold.oldMask);
    sigset_t pending;
    // Asked only after blocking, so a SIGPIPE that arrives just before this call stays pending and
    // is counted.
    sigpending(&pending);
    hold.wasPending = sigismember(&pending, SIGPIPE) == 1;
    return hold;
}

void ReleasePipeSignal(const PipeSignalHold& hold, bool brokenPipe) {
    if (brokenPipe && !hold.wasPending) {
        // Take back the SIGPIPE the write raised, so it is not delivered on unblocking.
        const sigset_t pipeSet = PipeSignal();
        // A zero timeout only polls: with nothing pending, sigtimedwait fails with EAGAIN and the
        // loop ends.
        const timespec zero{};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &hold.oldMask, nullptr);
}

void WriteAll(int fd, std::string_view bytes) {
    const PipeSignalHold hold = HoldPipeSignal();
    bool brokenPipe = false;
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            brokenPipe = errno == EPIPE;
            break;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    ReleasePipeSignal(hold, brokenPipe);
}
