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
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Outcome {
    bool ended = false;  // false: still running after a while, and killed
    int status = -1;     // the wait status
    std::string text;    // what reached standard error
};

class Child {
  public:
    // Runs `body` in the child, which must end by itself; 99 if `body` returns.
    explicit Child(const std::function<void()>& body) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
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

    // Waits for the end, for 20 s at the most.
    Outcome Finish() {
        Outcome outcome;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!outcome.ended && std::chrono::steady_clock::now() < deadline) {
            outcome.ended = waitpid(pid_, &outcome.status, WNOHANG) == pid_;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!outcome.ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &outcome.status, 0);
        }
        char buffer[256];
        ssize_t n;
        while ((n = read(text_, buffer, sizeof buffer)) > 0) {
            outcome.text.append(buffer, static_cast<size_t>(n));
        }
        close(text_);
        return outcome;
    }

  private:
    pid_t pid_ = -1;
    int text_ = -1;
};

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

TEST(Signals, WhatEndsTheProcessAndHow) {
    // All at once: the watchdog cases each take its time.
    std::vector<Child> children;
    for (const Case& c : Cases) {
        children.emplace_back(c.body);
    }
    for (size_t i = 0; i < children.size(); ++i) {
        const Outcome outcome = children[i].Finish();
        SCOPED_TRACE(Cases[i].name);
        ASSERT_TRUE(outcome.ended) << "still running";
        ASSERT_TRUE(WIFEXITED(outcome.status)) << strsignal(WTERMSIG(outcome.status));
        EXPECT_EQ(WEXITSTATUS(outcome.status), Cases[i].status);
        EXPECT_EQ(outcome.text, Cases[i].text);
    }
}

TEST(Signals, SigintIgnoredAtStartStaysIgnored) {
    Child child([] {
        signal(SIGINT, SIG_IGN);
        StartSignals();
        raise(SIGINT);
        raise(SIGINT);
        _exit(BreakRequested() ? 1 : 7);
    });
    const Outcome outcome = child.Finish();
    ASSERT_TRUE(outcome.ended && WIFEXITED(outcome.status));
    EXPECT_EQ(WEXITSTATUS(outcome.status), 7);
}

TEST(Signals, FailedWritesEndNothing) {
    Child child([] {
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
    const Outcome outcome = child.Finish();
    ASSERT_TRUE(outcome.ended);
    ASSERT_TRUE(WIFEXITED(outcome.status)) << strsignal(WTERMSIG(outcome.status));
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
}

}  // namespace
