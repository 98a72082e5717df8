#pragma once
// What a display changed on the terminal the program runs on, put back however the process
// ends. The Linux console's display (platform/kms) takes the console's keyboard and screen:
// it sets the restore as it takes them and clears it once it has given them back. The ends
// that skip the program's own shutdown call RestoreTerminal first: the watchdog's and a
// second Ctrl+C's (signals.cpp), the I/O error stop (platform/files/run_error.cpp); so does
// the program's own end (ConsoleExit), for a display that was never closed.
//
// Both are async-signal-safe; `restore` must be too, and must do nothing when called again.
void SetTerminalRestore(void (*restore)());
void RestoreTerminal();
