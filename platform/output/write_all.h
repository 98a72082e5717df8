#pragma once
// Writing a whole byte string to a descriptor, for the console's text (console_text.cpp) and
// the I/O error report (platform/files).
#include <string_view>

// Writes everything, across short writes and interruptions, until done or an error; errors
// are ignored. A reader that has gone, or the file-size limit, fails the write here, whatever
// the process does with SIGPIPE and SIGXFSZ (write_signals.h): neither ends the program.
void WriteAll(int fd, std::string_view bytes);
