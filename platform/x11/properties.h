#pragma once
// The window's properties for the window manager and the desktop (properties.cpp): the window
// (toplevel.cpp) sets them once it is made, before it is mapped, when the manager reads them.
#include "platform/x11/client.h"

// WM_NAME and _NET_WM_NAME, WM_CLASS, _NET_WM_PID and WM_CLIENT_MACHINE, WM_NORMAL_HINTS
// (`place`, at least the mode, at most the largest monitor) and WM_HINTS, WM_PROTOCOLS with
// WM_DELETE_WINDOW, the window type, and the icon.
void SetWindowProperties(XClient& x, const PixelRect& place);
