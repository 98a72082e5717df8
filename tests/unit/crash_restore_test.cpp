// The console given back when a signal ends the program: the restore runs first, then what the
// signal did before (its default end, or a handler such as a sanitizer's), each in a child of
// its own.
#include "platform/kms/crash_restore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace {

void SayGivenBack() {
    const ssize_t written = write(STDERR_FILENO, "given back\n", 11);
    static_cast<void>(written);
}

void ExitSeven(int) {
    _exit(7);
}

// Signals no sanitizer takes by default, so that their end is the default one in every build;
// AHandlerThatWasThereStillRuns stands for a sanitizer's.
TEST(CrashRestoreDeathTest, TheRestoreRunsThenTheSignalEndsTheProcessAsBefore) {
    for (const int signal : {SIGABRT, SIGHUP, SIGQUIT, SIGXCPU, SIGPWR, SIGRTMIN + 3}) {
        EXPECT_EXIT(
            {
                CatchCrashes(SayGivenBack);
                raise(signal);
            },
            testing::KilledBySignal(signal), "^given back\n$")
            << strsignal(signal);
    }
}

TEST(CrashRestoreDeathTest, AHandlerThatWasThereStillRuns) {
    EXPECT_EXIT(
        {
            signal(SIGBUS, ExitSeven);
            CatchCrashes(SayGivenBack);
            raise(SIGBUS);
        },
        testing::ExitedWithCode(7), "^given back\n$");
}

TEST(CrashRestoreDeathTest, ASignalTheProgramTakesItselfIsLeftToIt) {
    EXPECT_EXIT(
        {
            signal(SIGUSR1, ExitSeven);
            CatchCrashes(SayGivenBack);
            raise(SIGUSR1);
        },
        testing::ExitedWithCode(7), "^$");
}

TEST(CrashRestoreDeathTest, ReleasedTheSignalsAreAsBefore) {
    EXPECT_EXIT(
        {
            signal(SIGBUS, ExitSeven);
            CatchCrashes(SayGivenBack);
            ReleaseCrashes();
            raise(SIGBUS);
        },
        testing::ExitedWithCode(7), "^$");
}

}  // namespace
