#include "platform/console/console_text.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <limits.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/console/cp1251.h"
#include "platform/output/write_all.h"
#include "platform/output/write_signals.h"

namespace {

constexpr const char* SourceSet = "CP1251";
// What nl_langinfo(CODESET) answers in the C and POSIX locales.
constexpr const char* PlainAsciiSet = "ANSI_X3.4-1968";

bool IsUtf8(const char* codeset) {
    return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
}

// Converts all of `in` from SourceSet to `to` with the system's converter. False when there
// is no such converter (its modules missing, or no memory to load them) or `to` cannot hold
// the text.
bool Convert(std::string_view in, const char* to, std::string& out) {
    iconv_t cd = iconv_open(to, SourceSet);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    // One source byte becomes at most four bytes in any set we meet.
    std::string buffer(in.size() * 4 + 16, '\0');
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    const bool done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) &&
                      iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (done) {
        out.assign(buffer.data(), static_cast<size_t>(outPtr - buffer.data()));
    }
    return done;
}

// The terminal, opened on the first write; -1 while closed.
int terminalFd = -1;
bool terminalTried = false;

int ConsoleFd() {
    if (!terminalTried) {
        terminalTried = true;
        do {
            terminalFd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        } while (terminalFd < 0 && errno == EINTR);
    }
    return terminalFd >= 0 ? terminalFd : STDERR_FILENO;
}

// Writes what `fd` takes of `parts` at once, for a descriptor that never waits: a file
// description of our own opened non-blocking, or a file.
void WriteWithoutWaiting(int fd, iovec* parts, int count) {
    while (count > 0) {
        const ssize_t n = writev(fd, parts, count);
        if (n <= 0) {
            return;  // EAGAIN, EPIPE, EFBIG, ...: the rest is lost
        }
        auto done = static_cast<size_t>(n);
        while (count > 0 && done >= parts->iov_len) {
            done -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + done;
            parts->iov_len -= done;
        }
    }
}

// True when writing on terminal `fd` would stop the process: a background job, and the
// terminal stops those that write (stty tostop).
bool StopsBackgroundWrites(int fd) {
    termios modes{};
    return tcgetpgrp(fd) != getpgrp() && tcgetattr(fd, &modes) == 0 &&
           (modes.c_lflag & TOSTOP) != 0;
}

// Standard error without waiting. A non-blocking flag on standard error itself would be shared
// with every process that holds it, so a pipe, a FIFO or a device gets a file description of
// its own where it can; a socket is told not to wait for this one message; a file never makes a
// writer wait.
void WriteStandardErrorNow(iovec* parts, int count) {
    struct stat info {};
    if (fstat(STDERR_FILENO, &info) != 0) {
        return;
    }
    if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) {
        WriteWithoutWaiting(STDERR_FILENO, parts, count);
        return;
    }
    if (isatty(STDERR_FILENO) == 1 && StopsBackgroundWrites(STDERR_FILENO)) {
        return;
    }
    if (S_ISSOCK(info.st_mode)) {
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<size_t>(count);
        static_cast<void>(sendmsg(STDERR_FILENO, &message, MSG_DONTWAIT | MSG_NOSIGNAL));
        return;
    }
    const int fd = open("/proc/self/fd/2", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        WriteWithoutWaiting(fd, parts, count);
        close(fd);
        return;
    }
    // It cannot be opened anew (no /proc, or a pipe of another user's: the program started
    // under another identity than its parent's). A pipe or a terminal that has room takes a
    // short line at once: ask whether it has, and write only then.
    size_t size = 0;
    for (int i = 0; i < count; ++i) {
        size += parts[i].iov_len;
    }
    pollfd ready{STDERR_FILENO, POLLOUT, 0};
    if (size <= PIPE_BUF && poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0) {
        WriteWithoutWaiting(STDERR_FILENO, parts, count);
    }
}

}  // namespace

std::string EncodeForConsole(std::string_view cp1251, const char* codeset) {
    if (codeset == nullptr || *codeset == '\0' || std::strcmp(codeset, PlainAsciiSet) == 0 ||
        IsUtf8(codeset)) {
        return Cp1251ToUtf8(cp1251);
    }
    std::string out;
    if (Convert(cp1251, codeset, out)) {
        return out;
    }
    return Cp1251ToUtf8(cp1251);
}

void WriteConsoleText(std::string_view cp1251) {
    if (cp1251.empty()) {
        return;
    }
    WriteAll(ConsoleFd(), EncodeForConsole(cp1251, nl_langinfo(CODESET)));
}

void WriteConsoleLineNow(std::string_view ascii) {
    iovec parts[2] = {{const_cast<char*>(ascii.data()), ascii.size()},
                      {const_cast<char*>(ConsoleLineEnd.data()), ConsoleLineEnd.size()}};
    // The same place WriteConsoleText chooses, opened anew: the terminal, non-blocking for this
    // write alone, or standard error.
    const int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal >= 0) {
        if (!StopsBackgroundWrites(terminal)) {
            WriteWithoutWaiting(terminal, parts, 2);
        }
        close(terminal);
        return;
    }
    WriteErrorLineNow(ascii);
}

void WriteErrorLineNow(std::string_view ascii) {
    iovec parts[2] = {{const_cast<char*>(ascii.data()), ascii.size()},
                      {const_cast<char*>(ConsoleLineEnd.data()), ConsoleLineEnd.size()}};
    const WriteSignalHold hold = HoldWriteSignals();
    WriteStandardErrorNow(parts, 2);
    ReleaseWriteSignals(hold);
}

void CloseConsoleText() {
    if (terminalFd >= 0) {
        close(terminalFd);
    }
    terminalFd = -1;
    terminalTried = false;
}
