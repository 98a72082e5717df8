#include "platform/console/console_text.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform/console/cp1251.h"
#include "platform/files/write_all.h"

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

void CloseConsoleText() {
    if (terminalFd >= 0) {
        close(terminalFd);
    }
    terminalFd = -1;
    terminalTried = false;
}
