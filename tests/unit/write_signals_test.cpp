// A write that fails returns its error instead of ending the process: for the whole process
// once CatchWriteSignals has run, and around a hold whatever the process has set up. Each case
// runs in a child that starts with both signals at their default, as a shell leaves them, and
// ends with 0 when all went as promised (another status names the step that did not).
#include "platform/output/write_signals.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "platform/output/write_all.h"

namespace {

// A pipe whose reader has gone: writing to it raises SIGPIPE.
int DeadPipe() {
    int fds[2];
    if (pipe(fds) != 0) {
        _exit(90);
    }
    close(fds[0]);
    return fds[1];
}

// A file that may not grow, under a file-size limit of 0: writing to it raises SIGXFSZ.
int FullFile() {
    std::FILE* file = std::tmpfile();
    const rlimit none{0, RLIM_INFINITY};
    if (file == nullptr || setrlimit(RLIMIT_FSIZE, &none) != 0) {
        _exit(91);
    }
    return fileno(file);
}

bool Pending(int signal) {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, signal) == 1;
}

void ExpectWriteFails(int fd, int error, int status) {
    if (write(fd, "x", 1) != -1 || errno != error) {
        _exit(status);
    }
}

void DefaultDispositions() {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
}

TEST(CatchWriteSignals, WritesFailWithTheirErrorAndAProgramStartedFromHereGetsTheDefault) {
    EXPECT_EXIT(
        {
            DefaultDispositions();
            CatchWriteSignals();
            ExpectWriteFails(DeadPipe(), EPIPE, 1);
            ExpectWriteFails(FullFile(), EFBIG, 2);
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
    // A caught signal is back at its default in a program the process starts; an ignored one
    // would stay ignored, and the shell would go on to exit 3.
    EXPECT_EXIT(
        {
            DefaultDispositions();
            CatchWriteSignals();
            execl("/bin/sh", "sh", "-c", "kill -s PIPE $$; exit 3", static_cast<char*>(nullptr));
            _exit(92);
        },
        testing::KilledBySignal(SIGPIPE), "");
}

TEST(WriteSignalHold, TakesBackWhatItsWritesRaised) {
    EXPECT_EXIT(
        {
            DefaultDispositions();
            const int deadPipe = DeadPipe();
            const int fullFile = FullFile();
            const WriteSignalHold hold = HoldWriteSignals();
            ExpectWriteFails(deadPipe, EPIPE, 1);
            ExpectWriteFails(fullFile, EFBIG, 2);
            // Either signal still pending would end the process as the mask comes back.
            ReleaseWriteSignals(hold);
            // WriteAll holds them itself.
            WriteAll(deadPipe, "text");
            WriteAll(fullFile, "text");
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(WriteSignalHold, LeavesASignalThatWasWaitingBeforeIt) {
    EXPECT_EXIT(
        {
            DefaultDispositions();
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            // Someone else's, for this thread: the write's own is the same signal, and only
            // one of them can be pending.
            raise(SIGPIPE);
            const WriteSignalHold hold = HoldWriteSignals();
            ExpectWriteFails(DeadPipe(), EPIPE, 1);
            ReleaseWriteSignals(hold);
            if (!Pending(SIGPIPE)) {
                _exit(2);
            }
            // Its own mask unblocks it: the process ends by it, as it would have without the
            // hold.
            pthread_sigmask(SIG_UNBLOCK, &pipeSignal, nullptr);
            _exit(3);
        },
        testing::KilledBySignal(SIGPIPE), "");
}

}  // namespace
