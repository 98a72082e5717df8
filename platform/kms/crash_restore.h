#pragma once
// The console given back when a signal ends the program: a crash (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT, SIGTRAP, SIGSYS), whatever takes it now, and every other signal that would
// end it by its default action (SIGHUP, SIGQUIT, SIGPWR, the real-time ones...); the ones the
// program takes itself (SIGINT, SIGTERM) end it by its own end. The console's display
// (kms_window.cpp) catches them once it has taken the console and lets go at the end. Each
// handler runs `restore`, then whatever the signal did before (the default end, with its core
// dump, or a sanitizer's report), so the signal still ends the process as it would have.
void CatchCrashes(void (*restore)());
void ReleaseCrashes();
