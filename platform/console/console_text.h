#pragma once
// Text for the console: the program's Windows-1251 text re-encoded for the terminal's
// character set, and where it goes. The terminal console (terminal_console.cpp) writes through
// WriteConsoleText and calls CloseConsoleText as the process ends.
#include <string>
#include <string_view>

// A Linux terminal ends a line with a line feed alone.
constexpr std::string_view ConsoleLineEnd = "\n";

// `cp1251` re-encoded for a console whose character set is `codeset`, as nl_langinfo(CODESET)
// names it. UTF-8 is built in; other sets go through the system's converter. Text the set
// cannot hold (the C locale's ANSI_X3.4-1968 among them) comes out as UTF-8, which is what a
// terminal in such a locale most likely shows, and so does all text when the system has no
// converter to offer (its modules missing, or no memory to load them).
std::string EncodeForConsole(std::string_view cp1251, const char* codeset);

// Writes `cp1251`, re-encoded for the current locale's character set (LC_CTYPE), on the
// controlling terminal, past standard output and standard error; with no controlling terminal
// on standard error. Never fails and never raises SIGPIPE or SIGXFSZ; errors are ignored.
void WriteConsoleText(std::string_view cp1251);

// Writes `ascii` and a line end where WriteConsoleText writes, as they are (ASCII reads the same
// in every character set a terminal uses), without ever waiting: what the console does not take
// at once is lost (a pipe nobody reads, a terminal stopped with Ctrl+S, or one that stops the
// writes of a background job). Never raises SIGPIPE or SIGXFSZ. Async-signal-safe: the end
// after a break writes its "^C" with it, from a signal handler too.
void WriteConsoleLineNow(std::string_view ascii);

// Writes `ascii` and a line end on standard error, whatever the console is, without ever
// waiting, as WriteConsoleLineNow does. Never raises SIGPIPE or SIGXFSZ. Async-signal-safe.
void WriteErrorLineNow(std::string_view ascii);

// Closes the terminal if WriteConsoleText opened it. The next write opens it again.
void CloseConsoleText();
