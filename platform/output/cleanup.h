#pragma once
// What a command-line tool must undo when it ends before it is done: the progress line it
// has open on standard error, and the files it has created and not yet completed.
//
// The tool marks them as it goes (OutputFile marks its temporary file); CleanUp is run by
// tool_process.cpp when a signal or a failed allocation ends the tool. Everything here may be
// called from a signal handler's point of view: CleanUp only clears the line and unlinks.
#include <signal.h>

#include <cstddef>

// A progress line without its line end is open on standard error (true) or not (false):
// CleanUp clears it, so that what comes next starts on an empty line.
void MarkLineOpen(bool open);

// `path` (copied) is a file the tool created and has not finished. Answers the mark to pass
// to MarkFinished, or -1 when the name is too long to keep or every mark is taken (then the
// file is not removed on such an end).
int MarkUnfinished(const char* path);
void MarkFinished(int mark);

// Clears the open line and removes every unfinished file. Async-signal-safe.
void CleanUp();

// While one lives, every signal that can be held waits, so that a file's creation and its mark
// happen together: an end by a signal between the two would leave the file behind.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t old_;
};
