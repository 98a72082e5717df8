#pragma once
// The terminal side of the command-line tools: whether a stream is a terminal, and what an
// interrupt does to the tool's progress line and to the file it is writing.
//
// A tool calls EndOnInterrupt once at its start. From then on SIGINT, SIGTERM, SIGHUP and
// SIGPIPE (each unless it was ignored when the tool started) first end what the tool has
// marked, then end the process by the same signal, so that its parent sees it die by it.
#include <cstdio>

// True when `stream` writes to a terminal.
bool IsTerminal(std::FILE* stream);

void EndOnInterrupt();

// A progress line without its line end is open on standard error (true) or not (false): an
// interrupt clears it, so that what comes next starts on an empty line.
void InterruptClearsLine(bool open);

// The file the tool has created and not yet finished: an interrupt removes it. nullptr for
// none. The name is copied; a name too long to keep is not removed.
void InterruptRemoves(const char* path);
