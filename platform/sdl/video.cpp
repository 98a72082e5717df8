#include "platform/sdl/video.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/console/console.h"
#include "platform/sdl/x_display_name.h"

namespace {

// The video drivers that are a real display. SDL falls back to "offscreen" when there is no
// display at all, and "dummy" can be asked for: neither is hardware.
constexpr std::array<const char*, 3> HardwareDrivers = {"x11", "wayland", "KMSDRM"};

bool Set(const char* value) {
    return value != nullptr && *value != '\0';
}

// False when `driver` cannot reach a display whatever SDL tries, so it is not asked to.
bool Reachable(const std::string& driver) {
    // The X library's parser does not survive every malformed name (a screen number beyond
    // its int crashes it): a name that is not one is no display.
    const char* display = SDL_getenv("DISPLAY");
    if (SDL_strcasecmp(driver.c_str(), "x11") == 0 && Set(display) && !IsXDisplayName(display)) {
        return false;
    }
    // Without a runtime directory no Wayland compositor can be reached by name, and probing
    // for one only prints the client library's complaint.
    const char* waylandDisplay = SDL_getenv("WAYLAND_DISPLAY");
    return SDL_strcasecmp(driver.c_str(), "wayland") != 0 || Set(SDL_getenv("XDG_RUNTIME_DIR")) ||
           (waylandDisplay != nullptr && waylandDisplay[0] == '/');
}

// An environment variable as it was, to put back after SDL has read it.
struct SavedVariable {
    explicit SavedVariable(const char* variable)
        : name(variable), set(SDL_getenv(name) != nullptr), old(set ? SDL_getenv(name) : "") {}
    void Restore() const {
        if (set) {
            setenv(name, old.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    const char* name;
    bool set = false;
    std::string old;
};

// The X connection is lost (the server has gone, or its socket broke): the console ends the run,
// never returning to the X library.
int OnXConnectionLost(Display* display) {
    const char* name = DisplayString(display);
    ConsoleDisplayGone(std::string("balls: the X display ") + (name != nullptr ? name : "") +
                       " is gone");
}

bool IsHardware(const char* driver) {
    return driver != nullptr &&
           std::any_of(HardwareDrivers.begin(), HardwareDrivers.end(),
                       [driver](const char* hw) { return SDL_strcasecmp(driver, hw) == 0; });
}

}  // namespace

bool StartVideo(std::string_view driver) {
    const std::string name(driver);
    const bool x11 = SDL_strcasecmp(name.c_str(), "x11") == 0;
    if (!Reachable(name)) {
        return false;
    }
    // SDL prefers SDL_VIDEODRIVER to the hint: while SDL starts it names this driver alone.
    const SavedVariable userDrivers("SDL_VIDEODRIVER");
    if (userDrivers.set) {
        setenv("SDL_VIDEODRIVER", name.c_str(), 1);
    }
    // On X11 keys are taken as keys, never composed into text, so the X library need not read
    // the locale's Compose table (the largest part of its start-up) when SDL opens its input
    // method. Only X11 may be told so: the Wayland keyboard library would complain about it.
    const SavedVariable composeFile("XCOMPOSEFILE");
    if (x11) {
        setenv("XCOMPOSEFILE", "/dev/null", 1);
    }
    // SDL would turn SIGINT and SIGTERM into a quit event: the console handles both.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
    const bool initialised = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (userDrivers.set) {
        userDrivers.Restore();
    }
    if (!initialised && x11) {
        composeFile.Restore();
    }
    if (!initialised || !IsHardware(SDL_GetCurrentVideoDriver())) {
        SDL_Quit();  // which forgets the hints too
        return false;
    }
    if (x11) {
        XSetIOErrorHandler(OnXConnectionLost);
    }
    // Keystrokes are key events; text input would only cost.
    SDL_StopTextInput();
    return true;
}

bool VideoOnX11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && SDL_strcasecmp(driver, "x11") == 0;
}
