#pragma once
// Writing a whole byte string to a descriptor, for the console text and the I/O error report.
#include <string_view>

// Writes everything, across short writes and interruptions, until done or an error; errors
// are ignored. A reader that has gone away gives EPIPE here, not a SIGPIPE that would end the
// program.
void WriteAll(int fd, std::string_view bytes);
