#pragma once
// The console given back when the program is ended by a signal it does not otherwise take: a
// crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS), SIGQUIT, SIGHUP or
// SIGXCPU. The console's display (kms_window.cpp) catches them once it has taken the console
// and lets go at the end. Each handler runs `restore`, then whatever the signal did before
// (the default end, with its core dump, or a sanitizer's report), so the signal still ends
// the process as it would have.
void CatchCrashes(void (*restore)());
void ReleaseCrashes();
