#pragma once
// Writing a whole byte string to a descriptor, for the console text and the I/O error report,
// and holding SIGPIPE back around a write of one's own.
#include <signal.h>

#include <string_view>

// Writes everything, across short writes and interruptions, until done or an error; errors
// are ignored. A reader that has gone away gives EPIPE here, not a SIGPIPE that would end the
// program.
void WriteAll(int fd, std::string_view bytes);

// SIGPIPE held back in this thread around writes: HoldPipeSignal before them, then
// ReleasePipeSignal, told whether one of them failed with EPIPE, takes back the SIGPIPE that
// raised and restores the mask. Both are async-signal-safe.
struct PipeSignalHold {
    sigset_t oldMask;
    bool wasPending;  // a SIGPIPE of someone else's was already waiting: it stays
};
PipeSignalHold HoldPipeSignal();
void ReleasePipeSignal(const PipeSignalHold& hold, bool brokenPipe);
