#pragma once
// The process a command-line tool runs in (balls-trace, mkdriver, mkicon), set up first thing
// in main so that nothing outside can make the tool lose or mix up a file:
//
//  - A standard descriptor (0, 1, 2) that is closed is reserved on /dev/null, opened the other
//    way round (standard input for writing, the outputs for reading), so that no file the tool
//    opens takes its number and every read or write on it still fails as on a closed one.
//  - SIGPIPE and SIGXFSZ do nothing (CatchWriteSignals, write_signals.h): a write to a reader
//    that has gone, or past the file-size limit, fails with its error (EPIPE, EFBIG), which
//    the tool reports.
//  - Every other signal whose default ends the process (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
//    SIGUSR1, SIGALRM, SIGXCPU, the real-time signals...) first runs CleanUp (cleanup.h), then
//    ends the tool by the same signal, so that its parent sees it die by it. A signal that was
//    ignored when the tool started stays ignored, and one that a runtime already handles (a
//    sanitizer's) is left to it.
//  - A failed allocation runs CleanUp, prints "NAME: out of memory" and ends with status 1:
//    no exception is thrown, so an address-space limit too small for the exception itself
//    still ends in one line.
#include <cstdio>

// `name` begins the out-of-memory line and must stay valid. Ends the tool with status 1 when a
// closed standard descriptor cannot be reserved.
void StartTool(const char* name);

// True when standard output was closed when the tool started (StartTool reserved it).
bool StandardOutputWasClosed();

// True when `stream` writes to a terminal.
bool IsTerminal(std::FILE* stream);
