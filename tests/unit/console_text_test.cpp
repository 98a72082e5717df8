#include "platform/console/console_text.h"
#include "platform/console/cp1251.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace {

// "Ошибка инициализации графики:" in Windows-1251, and as other character sets hold it.
constexpr std::string_view Message =
    "\xCE\xF8\xE8\xE1\xEA\xE0\x20\xE8\xED\xE8\xF6\xE8\xE0\xEB\xE8\xE7\xE0\xF6\xE8\xE8\x20\xE3"
    "\xF0\xE0\xF4\xE8\xEA\xE8\x3A";
constexpr std::string_view MessageUtf8 =
    "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0\x20\xD0\xB8\xD0\xBD\xD0\xB8\xD1\x86\xD0"
    "\xB8\xD0\xB0\xD0\xBB\xD0\xB8\xD0\xB7\xD0\xB0\xD1\x86\xD0\xB8\xD0\xB8\x20\xD0\xB3\xD1\x80"
    "\xD0\xB0\xD1\x84\xD0\xB8\xD0\xBA\xD0\xB8\x3A";
constexpr std::string_view MessageKoi8r =
    "\xEF\xDB\xC9\xC2\xCB\xC1\x20\xC9\xCE\xC9\xC3\xC9\xC1\xCC\xC9\xDA\xC1\xC3\xC9\xC9\x20\xC7"
    "\xD2\xC1\xC6\xC9\xCB\xC9\x3A";
constexpr std::string_view MessageCp866 =
    "\x8E\xE8\xA8\xA1\xAA\xA0\x20\xA8\xAD\xA8\xE6\xA8\xA0\xAB\xA8\xA7\xA0\xE6\xA8\xA8\x20\xA3"
    "\xE0\xA0\xE4\xA8\xAA\xA8\x3A";
constexpr std::string_view Ascii = "Device driver file not found (EGAVGA.DRV)\n";

TEST(EncodeForConsole, FailureMessageInEachCharacterSet) {
    ASSERT_EQ(Message.size(), 29u);
    struct Case {
        const char* codeset;
        std::string_view expected;
    };
    const Case cases[] = {
        {"UTF-8", MessageUtf8},
        // The C locale's set holds no Cyrillic, nor does Latin-1: UTF-8 instead.
        {"ANSI_X3.4-1968", MessageUtf8},
        {"ISO-8859-1", MessageUtf8},
        {"", MessageUtf8},
        {"KOI8-R", MessageKoi8r},
        {"CP866", MessageCp866},
        {"CP1251", Message},
        // No converter to offer, as when the system's modules are missing: the built-in
        // UTF-8.
        {"NO-SUCH-CHARACTER-SET", MessageUtf8},
        {"utf8", MessageUtf8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeForConsole(Message, c.codeset), c.expected) << c.codeset;
        // ASCII is the same in all of them.
        EXPECT_EQ(EncodeForConsole(Ascii, c.codeset), Ascii) << c.codeset;
    }
    EXPECT_EQ(EncodeForConsole(Message, nullptr), MessageUtf8);
    EXPECT_EQ(EncodeForConsole("", "UTF-8"), "");
}

// The built-in table against the system's converter, byte by byte.
TEST(Cp1251ToUtf8, EveryByteAsTheSystemConvertsIt) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char* inPtr = &in;
        size_t inLeft = 1;
        char out[8];
        char* outPtr = out;
        size_t outLeft = sizeof out;
        std::string want;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            want = "\xEF\xBF\xBD";  // a byte that stands for no character
        } else {
            want.assign(out, static_cast<size_t>(outPtr - out));
        }
        EXPECT_EQ(Cp1251ToUtf8(std::string_view(&in, 1)), want) << "byte " << b;
    }
    iconv_close(cd);
    EXPECT_EQ(Cp1251ToUtf8(Message), MessageUtf8);
}

TEST(EncodeForConsole, MixedTextKeepsItsOrder) {
    const std::string text = std::string(Message) + "Graphics hardware not detected\n";
    EXPECT_EQ(EncodeForConsole(text, "KOI8-R"),
              std::string(MessageKoi8r) + "Graphics hardware not detected\n");
    EXPECT_EQ(EncodeForConsole(text, "ANSI_X3.4-1968"),
              std::string(MessageUtf8) + "Graphics hardware not detected\n");
}

// Where WriteConsoleText puts its text: each case runs in a child in a session of its own,
// so that it has no controlling terminal unless it opens one, with standard error on a pipe.
class ConsoleDestination : public ::testing::Test {
  protected:
    struct Outcome {
        int status = -1;         // wait status of the child
        std::string stderrText;  // what reached standard error
    };

    // Runs `body` in the child, after setsid and with the locale `locale` for LC_CTYPE.
    static Outcome RunChild(const char* locale, const std::function<void()>& body,
                            bool closeReader = false) {
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        if (closeReader) {
            close(pipeFds[0]);
        }
        const pid_t pid = fork();
        if (pid == 0) {
            setsid();
            dup2(pipeFds[1], STDERR_FILENO);
            close(pipeFds[1]);
            if (setlocale(LC_CTYPE, locale) == nullptr) {
                _exit(99);
            }
            body();
            CloseConsoleText();
            _exit(0);
        }
        close(pipeFds[1]);
        Outcome outcome;
        if (!closeReader) {
            char buffer[256];
            ssize_t n;
            while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
                outcome.stderrText.append(buffer, static_cast<size_t>(n));
            }
            close(pipeFds[0]);
        }
        waitpid(pid, &outcome.status, 0);
        return outcome;
    }
};

TEST_F(ConsoleDestination, WithoutTerminalOnStandardErrorInTheLocalesSet) {
    const Outcome outcome = RunChild("C.UTF-8", [] {
        WriteConsoleText(Message);
        WriteConsoleText("Graphics hardware not detected\n");
    });
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0);
    EXPECT_EQ(outcome.stderrText, std::string(MessageUtf8) + "Graphics hardware not detected\n");
}

TEST_F(ConsoleDestination, ReaderGoneIsNoFailure) {
    // SIGPIPE must neither end the child nor wait for it once the write is over.
    const Outcome outcome = RunChild(
        "C",
        [] {
            WriteConsoleText(Message);
            WriteConsoleText("^C\n");
            usleep(1000);
        },
        /*closeReader=*/true);
    EXPECT_TRUE(WIFEXITED(outcome.status)) << "killed by signal " << WTERMSIG(outcome.status);
    EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
}

TEST_F(ConsoleDestination, ControllingTerminalPastStandardError) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    const Outcome outcome = RunChild("C.UTF-8", [&slave] {
        // The first terminal a session leader opens becomes its controlling terminal.
        const int fd = open(slave.c_str(), O_RDWR);
        if (fd < 0) {
            _exit(98);
        }
        WriteConsoleText(Message);
        WriteConsoleText(" ok");
        close(fd);
    });
    EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0) << outcome.status;
    EXPECT_EQ(outcome.stderrText, "");

    std::string shown;
    const std::string expected = std::string(MessageUtf8) + " ok";
    pollfd ready{master, POLLIN, 0};
    char buffer[256];
    while (shown.size() < expected.size() && poll(&ready, 1, 2000) > 0) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        shown.append(buffer, static_cast<size_t>(n));
    }
    close(master);
    EXPECT_EQ(shown, expected);
}

// WriteConsoleLineNow on each kind of console, one that takes the text and one that takes
// nothing: it never waits, and never ends the process by a signal. Each case runs in a child
// in a session of its own, which an alarm would end if the write waited.
class ConsoleLineNow : public ::testing::Test {
  protected:
    // Runs `setUp` then the write in the child; its wait status.
    static int RunChild(const std::function<void()>& setUp) {
        const pid_t pid = fork();
        if (pid == 0) {
            setsid();
            setUp();
            alarm(10);
            WriteConsoleLineNow("^C");
            _exit(0);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        return status;
    }

    static void ExpectWrittenAtOnce(int status) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit status") << " " << status;
    }

    // Fills `fd`, non-blocking for the moment, until it takes no more.
    static void Fill(int fd) {
        const int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, '.');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        fcntl(fd, F_SETFL, flags);
    }

    static std::string ReadAll(int fd) {
        std::string text;
        char buffer[4096];
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }
};

TEST_F(ConsoleLineNow, StandardErrorThatTakesTextGetsTheLine) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    char fileName[] = "/tmp/balls-console-line-XXXXXX";
    const int file = mkstemp(fileName);
    ASSERT_GE(file, 0);
    unlink(fileName);
    ASSERT_EQ(write(file, "before\n", 7), 7);
    for (const int destination : {pipeFds[1], file}) {
        ExpectWrittenAtOnce(RunChild([destination] { dup2(destination, STDERR_FILENO); }));
    }
    close(pipeFds[1]);
    EXPECT_EQ(ReadAll(pipeFds[0]), "^C\n");
    close(pipeFds[0]);
    // Written at the file's own offset, after what it held.
    lseek(file, 0, SEEK_SET);
    EXPECT_EQ(ReadAll(file), "before\n^C\n");
    close(file);
}

TEST_F(ConsoleLineNow, StandardErrorThatTakesNothingLosesTheLine) {
    int fullPipe[2];
    ASSERT_EQ(pipe(fullPipe), 0);
    Fill(fullPipe[1]);
    int deadPipe[2];
    ASSERT_EQ(pipe(deadPipe), 0);
    close(deadPipe[0]);
    int fullSocket[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fullSocket), 0);
    Fill(fullSocket[1]);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const struct {
        const char* name;
        int fd;
        bool sizeLimit;  // ulimit -f 0: the file may not grow
    } cases[] = {{"full pipe", fullPipe[1], false},
                 {"pipe whose reader has gone", deadPipe[1], false},
                 {"full socket", fullSocket[1], false},
                 {"file past the size limit", fileno(file), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = c.fd;
        const bool sizeLimit = c.sizeLimit;
        ExpectWrittenAtOnce(RunChild([fd, sizeLimit] {
            dup2(fd, STDERR_FILENO);
            const rlimit none{0, RLIM_INFINITY};
            if (sizeLimit && setrlimit(RLIMIT_FSIZE, &none) != 0) {
                _exit(98);
            }
        }));
    }
    // Standard error's own description stays blocking, for every other process that holds it.
    EXPECT_EQ(fcntl(fullPipe[1], F_GETFL) & O_NONBLOCK, 0);
    for (const int fd : {fullPipe[0], fullPipe[1], deadPipe[1], fullSocket[0], fullSocket[1]}) {
        close(fd);
    }
    std::fclose(file);
}

TEST_F(ConsoleLineNow, ControllingTerminalGetsTheLineUnlessStoppedWithCtrlS) {
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "running");
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string slave = ptsname(master);
        ExpectWrittenAtOnce(RunChild([&slave, stopped] {
            // The first terminal a session leader opens becomes its controlling terminal.
            const int fd = open(slave.c_str(), O_RDWR);
            if (fd < 0 || (stopped && tcflow(fd, TCOOFF) != 0)) {
                _exit(98);
            }
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
        }));
        // The terminal ends the line with CR LF.
        EXPECT_EQ(ReadAll(master), stopped ? "" : "^C\r\n");
        close(master);
    }
}

}  // namespace
