#include "platform/output/terminal.h"

#include <limits.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace {

// Read by the handler. The name is only changed while haveFile is 0.
volatile sig_atomic_t lineOpen = 0;
volatile sig_atomic_t haveFile = 0;
char filePath[PATH_MAX];

constexpr int Interrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void OnInterrupt(int signal) {
    if (lineOpen) {
        constexpr char clear[] = "\r\x1b[K";
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, clear, sizeof clear - 1);
    }
    if (haveFile) {
        unlink(filePath);
    }
    // The disposition is back to the default (SA_RESETHAND), and the signal is delivered again
    // as soon as this handler returns.
    raise(signal);
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

void EndOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : Interrupts) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : Interrupts) {
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

void InterruptClearsLine(bool open) {
    lineOpen = open ? 1 : 0;
}

void InterruptRemoves(const char* path) {
    haveFile = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (path != nullptr && strlen(path) < sizeof filePath) {
        memcpy(filePath, path, strlen(path) + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        haveFile = 1;
    }
}
