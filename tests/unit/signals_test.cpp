// The break and quit signals and the watchdog, each case in a child process of its own in a
// session of its own, so that console text goes to standard error, read here: which end comes,
// with which status and text, whatever signal state the child starts with.
#include "platform/console/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/console/terminal_restore.h"

namespace {

using Clock = std::chrono::steady_clock;

// A break or a quit request ends the process within this, whatever keeps the program from its
// own end, as the README promises: the watchdog's time and what a loaded machine adds to it.
constexpr auto EndsWithin = std::chrono::milliseconds(2000);
static_assert(EndsWithin > std::chrono::nanoseconds(WatchdogNanos));
// A child still running after this long hangs.
constexpr auto Hang = std::chrono::seconds(20);

struct Outcome {
    bool ended = false;      // false: still running after Hang, and killed
    int status = -1;         // the wait status
    std::string text;        // what reached standard error
    Clock::duration took{};  // from the child's start to its end
};

class Child {
  public:
    // Runs `body` in the child, which must end by itself; 99 if `body` returns.
    explicit Child(const std::function<void()>& body) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        started_ = Clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            close(fds[1]);
            body();
            _exit(99);
        }
        close(fds[1]);
        text_ = fds[0];
    }

    // True once the child has ended, noting when; never waits.
    bool Ended() {
        if (!outcome_.ended && waitpid(pid_, &outcome_.status, WNOHANG) == pid_) {
            outcome_.ended = true;
            outcome_.took = Clock::now() - started_;
        }
        return outcome_.ended;
    }

    // Its end, after FinishAll.
    Outcome Finish() {
        if (!Ended()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &outcome_.status, 0);
        }
        char buffer[256];
        ssize_t n;
        while ((n = read(text_, buffer, sizeof buffer)) > 0) {
            outcome_.text.append(buffer, static_cast<size_t>(n));
        }
        close(text_);
        return outcome_;
    }

  private:
    pid_t pid_ = -1;
    int text_ = -1;
    Clock::time_point started_;
    Outcome outcome_;
};

// Waits for every child to end, for Hang at the most, noting each end as it comes.
std::vector<Outcome> FinishAll(std::vector<Child>& children) {
    const auto deadline = Clock::now() + Hang;
    for (bool all = false; !all && Clock::now() < deadline;) {
        all = true;
        for (Child& child : children) {
            all = child.Ended() && all;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::vector<Outcome> outcomes;
    for (Child& child : children) {
        outcomes.push_back(child.Finish());
    }
    return outcomes;
}

Outcome FinishOne(const std::function<void()>& body) {
    std::vector<Child> children;
    children.emplace_back(body);
    return FinishAll(children).front();
}

[[noreturn]] void WaitForever() {
    for (;;) {
        pause();
    }
}

void BlockReliedOn() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGALRM}) {
        sigaddset(&set, signal);
    }
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

// A terminal taken by a display, given back with a word on standard error.
void TakeTerminal() {
    SetTerminalRestore([] {
        const ssize_t written = write(STDERR_FILENO, "given back\n", 11);
        static_cast<void>(written);
    });
}

struct Case {
    const char* name;
    std::function<void()> body;
    int status;
    std::string text;
};

// Each case ends by itself, or is ended by what it starts.
const Case Cases[] = {
    {"a break, the program never at its end",
     [] {
         StartSignals();
         raise(SIGINT);
         WaitForever();
     },
     255, "^C\n"},
    {"a quit request, the program never at its end",
     [] {
         StartSignals();
         raise(SIGTERM);
         WaitForever();
     },
     0, ""},
    {"a break, with the signals blocked at start",
     [] {
         BlockReliedOn();
         StartSignals();
         raise(SIGINT);
         WaitForever();
     },
     255, "^C\n"},
    {"a second break",
     [] {
         StartSignals();
         raise(SIGINT);
         raise(SIGINT);
         WaitForever();
     },
     255, "^C\n"},
    {"a failure, then a break",
     [] {
         StartSignals();
         NoteFailure(5);
         raise(SIGINT);
         WaitForever();
     },
     5, ""},
    {"a break, then the program's own end that does not get through",
     [] {
         StartSignals();
         raise(SIGINT);
         NoteEnding({255, true});
         WriteBreakText();
         WaitForever();
     },
     255, "^C\n"},
    {"the program's own end without a break, then a break",
     [] {
         StartSignals();
         NoteEnding({0, false});
         raise(SIGINT);
         WaitForever();
     },
     0, ""},
    {"a quit request with the terminal taken, the program never at its end",
     [] {
         StartSignals();
         TakeTerminal();
         raise(SIGTERM);
         WaitForever();
     },
     0, "given back\n"},
    {"a second break with the terminal taken: given back before the ^C",
     [] {
         StartSignals();
         TakeTerminal();
         raise(SIGINT);
         raise(SIGINT);
         WaitForever();
     },
     255, "given back\n^C\n"},
    {"SIGALRM from outside the timer",
     [] {
         StartSignals();
         for (int i = 0; i < 3; ++i) {
             kill(getpid(), SIGALRM);
         }
         usleep(100'000);
         _exit(7);
     },
     7, ""},
};

void ExpectEnd(const Outcome& outcome, int status, const std::string& text) {
    ASSERT_TRUE(outcome.ended) << "still running";
    ASSERT_TRUE(WIFEXITED(outcome.status)) << strsignal(WTERMSIG(outcome.status));
    EXPECT_EQ(WEXITSTATUS(outcome.status), status);
    EXPECT_EQ(outcome.text, text);
    EXPECT_LT(outcome.took, EndsWithin)
        << std::chrono::duration_cast<std::chrono::milliseconds>(outcome.took).count() << " ms";
}

TEST(Signals, WhatEndsTheProcessAndHow) {
    // All at once: the watchdog cases each take its time.
    std::vector<Child> children;
    for (const Case& c : Cases) {
        children.emplace_back(c.body);
    }
    const std::vector<Outcome> outcomes = FinishAll(children);
    for (size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(Cases[i].name);
        ExpectEnd(outcomes[i], Cases[i].status, Cases[i].text);
    }
}

// With no pending signal left to the process (ulimit -i 0) it cannot have a timer of its own:
// the watchdog still ends it, and its signal from outside still does nothing.
TEST(Signals, TheWatchdogWithoutPendingSignals) {
    constexpr int TimerStillMade = 3;
    auto limited = [] {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_SIGPENDING, &none);
        sigevent notify{};
        notify.sigev_notify = SIGEV_NONE;
        timer_t probe{};
        if (timer_create(CLOCK_MONOTONIC, &notify, &probe) == 0) {
            _exit(TimerStillMade);
        }
    };
    const Outcome probe = FinishOne([&] {
        limited();
        _exit(0);
    });
    ASSERT_TRUE(probe.ended && WIFEXITED(probe.status));
    if (WEXITSTATUS(probe.status) == TimerStillMade) {
        GTEST_SKIP() << "the system makes timers with no pending signal left";
    }
    std::vector<Child> children;
    children.emplace_back([&] {
        limited();
        StartSignals();
        kill(getpid(), SIGALRM);
        raise(SIGTERM);
        WaitForever();
    });
    children.emplace_back([&] {
        limited();
        StartSignals();
        raise(SIGINT);
        WaitForever();
    });
    const std::vector<Outcome> outcomes = FinishAll(children);
    ExpectEnd(outcomes[0], 0, "");
    ExpectEnd(outcomes[1], 255, "^C\n");
}

TEST(Signals, SigintIgnoredAtStartStaysIgnored) {
    const Outcome outcome = FinishOne([] {
        signal(SIGINT, SIG_IGN);
        StartSignals();
        raise(SIGINT);
        raise(SIGINT);
        _exit(BreakRequested() ? 1 : 7);
    });
    ASSERT_TRUE(outcome.ended && WIFEXITED(outcome.status));
    EXPECT_EQ(WEXITSTATUS(outcome.status), 7);
}

TEST(Signals, FailedWritesEndNothing) {
    const Outcome outcome = FinishOne([] {
        StartSignals();
        int fds[2];
        if (pipe(fds) != 0) {
            _exit(98);
        }
        close(fds[0]);
        if (write(fds[1], "x", 1) != -1 || errno != EPIPE) {
            _exit(1);
        }
        char name[] = "/tmp/balls-signals-XXXXXX";
        const int file = mkstemp(name);
        unlink(name);
        const rlimit none{0, RLIM_INFINITY};
        if (file < 0 || setrlimit(RLIMIT_FSIZE, &none) != 0) {
            _exit(98);
        }
        if (write(file, "x", 1) != -1 || errno != EFBIG) {
            _exit(2);
        }
        _exit(0);
    });
    ASSERT_TRUE(outcome.ended);
    ASSERT_TRUE(WIFEXITED(outcome.status)) << strsignal(WTERMSIG(outcome.status));
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
}

}  // namespace
