#include "platform/files/write_all.h"

#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

void WriteAll(int fd, std::string_view bytes) {
    sigset_t pipeSet;
    sigset_t oldMask;
    sigset_t pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
    sigpending(&pending);
    const bool pipeWasPending = sigismember(&pending, SIGPIPE) == 1;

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

    if (brokenPipe && !pipeWasPending) {
        // Take back the SIGPIPE this write raised, so it is not delivered on unblocking.
        const timespec zero{};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
}
