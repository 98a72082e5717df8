#pragma once
// Writes that fail instead of ending the process: SIGPIPE (a reader that has gone) and
// SIGXFSZ (past the file-size limit) ignored, so that the write returns EPIPE or EFBIG and the
// caller reports it. Every tool has it from StartTool (tool_process.h); balls calls it alone
// before it prints its help, its version or a usage error (the web page's build links it too,
// and never gets there: the page has no command line).
void IgnoreWriteSignals();
