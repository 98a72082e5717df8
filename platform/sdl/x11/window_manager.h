#pragma once
// Whether an X window manager runs, for full screen (full_screen.cpp): without one nobody
// carries out SDL's full-screen request.
#include <X11/Xlib.h>

// True when the root window names a window that names itself (_NET_SUPPORTING_WM_CHECK), so
// that a property left behind by a window manager that is gone does not count.
bool WindowManagerRuns(Display* display);
