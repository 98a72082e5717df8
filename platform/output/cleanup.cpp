#include "platform/output/cleanup.h"

#include <limits.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace {

// A tool writes at most a few files at once (balls-trace: a screen and an animation).
constexpr int Marks = 4;

// Read by CleanUp at any moment: a name is only changed while its `used` is 0.
struct Unfinished {
    volatile sig_atomic_t used = 0;
    char path[PATH_MAX];
};

volatile sig_atomic_t lineOpen = 0;
Unfinished unfinished[Marks];

}  // namespace

void MarkLineOpen(bool open) {
    lineOpen = open ? 1 : 0;
}

int MarkUnfinished(const char* path) {
    const size_t size = strlen(path);
    if (size >= PATH_MAX) {
        return -1;
    }
    for (int mark = 0; mark < Marks; ++mark) {
        if (unfinished[mark].used == 0) {
            memcpy(unfinished[mark].path, path, size + 1);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            unfinished[mark].used = 1;
            return mark;
        }
    }
    return -1;
}

void MarkFinished(int mark) {
    if (mark >= 0 && mark < Marks) {
        unfinished[mark].used = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
}

void CleanUp() {
    if (lineOpen) {
        constexpr char clear[] = "\r\x1b[K";
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, clear, sizeof clear - 1);
        lineOpen = 0;
    }
    for (Unfinished& file : unfinished) {
        if (file.used) {
            unlink(file.path);
            file.used = 0;
        }
    }
}

SignalsHeld::SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old_);
}

SignalsHeld::~SignalsHeld() {
    sigprocmask(SIG_SETMASK, &old_, nullptr);
}
