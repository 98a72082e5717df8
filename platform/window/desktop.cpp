// The desktop window: the display service and the console's window calls, on the first window
// system that starts in the order display_choice.h gives.
#include <array>
#include <cstdlib>
#include <iterator>

#include "platform/graph/display.h"
#include "platform/window/display_choice.h"
#include "platform/window/environment.h"
#include "platform/window/window.h"
#include "platform/window/window_system.h"

namespace {

// The window systems, in the order they are tried when the user names none. A row is a
// system's name in BALLS_DISPLAY, the variable that names its display in a session (null for
// none needed), and its functions.
struct WindowSystemRow {
    const char* name;
    const char* sessionVariable;
    const WindowSystem& (*system)();
};
constexpr WindowSystemRow WindowSystems[] = {
    {"wayland", "WAYLAND_DISPLAY", WaylandWindowSystem},
    {"x11", "DISPLAY", X11WindowSystem},
    {"kms", nullptr, KmsWindowSystem},
};
constexpr size_t WindowSystemCount = std::size(WindowSystems);

struct Desktop {
    const WindowSystem* system = nullptr;  // started by DisplayDetect, until DisplayClose
    bool open = false;
};
Desktop desktop;

bool Start() {
    std::array<DisplayCandidate, WindowSystemCount> candidates;
    for (size_t i = 0; i < WindowSystemCount; ++i) {
        const char* variable = WindowSystems[i].sessionVariable;
        candidates[i] = {WindowSystems[i].name,
                         variable == nullptr || EnvironmentValue(variable) != nullptr};
    }
    const DisplayEnvironment env{std::getenv("BALLS_DISPLAY"), std::getenv("SDL_VIDEODRIVER")};
    for (const size_t i : ChooseDisplays(env, candidates)) {
        const WindowSystem& system = WindowSystems[i].system();
        if (system.start()) {
            desktop.system = &system;
            return true;
        }
    }
    return false;
}

}  // namespace

bool DisplayDetect() {
    return desktop.system != nullptr || Start();
}

DisplayOpenResult DisplayOpen(const VideoView& view) {
    if (desktop.open || view.pixels == nullptr || view.palette == nullptr || view.width <= 0 ||
        view.height <= 0) {
        return DisplayOpenResult::CannotShow;
    }
    if (desktop.system == nullptr && !Start()) {
        return DisplayOpenResult::CannotShow;
    }
    desktop.open = desktop.system->open(view);
    if (desktop.open) {
        return DisplayOpenResult::Opened;
    }
    const bool gone = desktop.system->gone != nullptr && desktop.system->gone();
    const bool denied = desktop.system->denied != nullptr && desktop.system->denied();
    DisplayClose();
    return gone     ? DisplayOpenResult::Gone
           : denied ? DisplayOpenResult::Denied
                    : DisplayOpenResult::CannotShow;
}

void DisplayRefresh(std::span<const PixelRect> changed) {
    if (desktop.open) {
        desktop.system->refresh(changed);
    }
}

void DisplayClose() {
    if (desktop.system != nullptr) {
        desktop.system->stop();
    }
    desktop = Desktop{};
}

void WindowPoll(WindowInput& input) {
    if (desktop.open) {
        desktop.system->poll(input);
    }
}

void WindowWaitUntil(int64_t deadline, WindowInput& input) {
    if (desktop.open) {
        desktop.system->waitUntil(deadline, input);
    }
}
