/*
 * Re-encodes CP1251 text with iconv and writes it to the terminal. WriteConsoleText asks ConsoleFd
 * for the descriptor and EncodeForConsole for the bytes in the locale's character set, then hands
 * both to WriteAll. The descriptor is kept between writes in shared state without a lock, until
 * CloseConsoleText resets it.
 */
#include "platform/console_text.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cstring>

#include "platform/write_all.h"

namespace {

constexpr const char* SourceSet = "CP1251";
constexpr const char* FallbackSet = "UTF-8";
// What nl_langinfo(CODESET) answers in the C and POSIX locales.
constexpr const char* PlainAsciiSet = "ANSI_X3.4-1968";

enum class Conversion { Done, Unrepresentable, Unavailable };

// Converts all of `in` from SourceSet to `to`, appending to `out`.
Conversion Convert(std::string_view in, const char* to, std::string& out) {
    iconv_t cd = iconv_open(to, SourceSet);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return Conversion::Unavailable;
    }
    // One source byte becomes at most four bytes in any set we meet.
    std::string buffer(in.size() * 4 + 16, '\0');
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    Conversion result = Conversion::Done;
    // The second call, with no input, flushes any closing shift sequence a stateful set needs;
    // without it the terminal could stay in the shifted state.
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) ||
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
        result = Conversion::Unrepresentable;
    }
    iconv_close(cd);
    if (result == Conversion::Done) {
        out.append(buffer.data(), static_cast<size_t>(outPtr - buffer.data()));
    }
    return result;
}

// The terminal, opened on the first write; -1 while closed.
int terminalFd = -1;
bool terminalTried = false;

// One failed open is remembered too, so later writes go straight to standard error until
// CloseConsoleText clears terminalTried.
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
    std::string out;
    if (codeset == nullptr || *codeset == '\0' || std::strcmp(codeset, PlainAsciiSet) == 0) {
        codeset = FallbackSet;
    }
    Conversion result = Convert(cp1251, codeset, out);
    // Convert appends only when it is Done, so `out` is still empty for this second try.
    if (result == Conversion::Unrepresentable && std::strcmp(codeset, FallbackSet) != 0) {
        result = Convert(cp1251, FallbackSet, out);
    }
    // Last resort: the source bytes go out unconverted.
    if (result != Conversion::Done) {
        out.assign(cp1251);
    }
    return out;
}

void WriteConsoleText(std::string_view cp1251) {
    if (cp1251.empty()) {
        return;
    }
    WriteAll(ConsoleFd(), EncodeForConsole(cp1251, nl_langinfo(CODESET)));
}

// Standard error is not closed here, since terminalFd stays -1 when it stands in.
void CloseConsoleText() {
    if (terminalFd >= 0) {
        close(terminalFd);
    }
    terminalFd = -1;
    terminalTried = false;
}
