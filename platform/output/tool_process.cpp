#include "platform/output/tool_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "platform/output/cleanup.h"
#include "platform/output/write_signals.h"

namespace {

const char* toolName = "";
bool outputWasClosed = false;

// The signals whose default action ends the process, but for SIGPIPE and SIGXFSZ (caught by
// CatchWriteSignals) and the real-time ones (added from SIGRTMIN to SIGRTMAX).
constexpr int EndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSYS,
};

extern "C" void OnEndingSignal(int signal) {
    CleanUp();
    // The disposition is back to the default (SA_RESETHAND), and the signal, blocked while
    // this handler runs, is delivered again as soon as it returns.
    raise(signal);
}

void OnOutOfMemory() {
    CleanUp();
    const char tail[] = ": out of memory\n";
    [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, toolName, strlen(toolName));
    ignored = write(STDERR_FILENO, tail, sizeof tail - 1);
    _exit(1);
}

// Reserves closed descriptors 0 to 2, lowest first, so each open lands on the one missing.
bool ReserveStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        if (opened != fd) {
            return false;
        }
        outputWasClosed = outputWasClosed || fd == STDOUT_FILENO;
    }
    return true;
}

void HandleIfDefault(int signal, const struct sigaction& action) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 &&
        old.sa_handler == SIG_DFL) {
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace

void StartTool(const char* name) {
    toolName = name;
    if (!ReserveStandardDescriptors()) {
        _exit(1);
    }
    CatchWriteSignals();
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_RESETHAND;
    sigfillset(&action.sa_mask);
    for (const int signal : EndingSignals) {
        HandleIfDefault(signal, action);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        HandleIfDefault(signal, action);
    }
    std::set_new_handler(OnOutOfMemory);
}

bool StandardOutputWasClosed() {
    return outputWasClosed;
}

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}
