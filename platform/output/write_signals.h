#pragma once
// A write that fails returns its error instead of ending the process. A write to a reader that
// has gone raises SIGPIPE, and one past the file-size limit (ulimit -f) SIGXFSZ; by default
// either ends the process before the writer can report the error (EPIPE, EFBIG). This is the
// one place that deals with the two signals, in two ways:
//
//  - For the whole process, CatchWriteSignals: balls from StartSignals as its run starts, or
//    alone before it only prints its help, its version or a usage error; every tool from
//    StartTool. From then on no write ends the process, whoever writes: the program, or a
//    library with its last words.
//  - For one write that must not raise either whatever the process has set up (WriteAll, and
//    the console's lines that never wait, also written from signal handlers):
//    HoldWriteSignals before it, ReleaseWriteSignals after.
#include <signal.h>

// Both signals caught by a handler that does nothing: a handler rather than SIG_IGN, so that a
// program started from this one gets the default back.
void CatchWriteSignals();

// Both signals blocked in this thread. ReleaseWriteSignals takes back each one that came while
// they were held (the writes in between raised it), so that it is never delivered, and
// restores the mask; one that was already waiting before the hold stays waiting, for whoever
// it was meant for. Both are async-signal-safe and keep errno.
struct WriteSignalHold {
    sigset_t oldMask;
    sigset_t waiting;  // the signals waiting before the hold
};
WriteSignalHold HoldWriteSignals();
void ReleaseWriteSignals(const WriteSignalHold& hold);
