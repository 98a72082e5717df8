#include "platform/sdl/x11/x_window.h"

#include <SDL_syswm.h>
#include <X11/Xutil.h>

XWindowOf XWindowOfSdl(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return {};
    }
    return {info.info.x11.display, info.info.x11.window};
}

void SetWindowClass(const XWindowOf& x, const char* name) {
    // The X library takes the names as writable strings, though it only reads them.
    char* writable = const_cast<char*>(name);
    XClassHint hint{writable, writable};
    XSetClassHint(x.display, x.window, &hint);
}
