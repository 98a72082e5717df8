// The desktop window: the display service and the console's window calls, on the first window
// system in the order display_choice.h gives that starts and opens its window.
#include <array>
#include <cstdlib>
#include <iterator>
#include <vector>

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
    std::vector<size_t> order;             // the rows to try, as chosen at the first start
    size_t next = 0;                       // the next of them to try
    const WindowSystem* system = nullptr;  // started by DisplayDetect, until DisplayClose
    bool open = false;
};
Desktop desktop;

std::vector<size_t> Order() {
    std::array<DisplayCandidate, WindowSystemCount> candidates;
    for (size_t i = 0; i < WindowSystemCount; ++i) {
        const char* variable = WindowSystems[i].sessionVariable;
        candidates[i] = {WindowSystems[i].name,
                         variable == nullptr || EnvironmentValue(variable) != nullptr};
    }
    const DisplayEnvironment env{std::getenv("BALLS_DISPLAY"), std::getenv("SDL_VIDEODRIVER")};
    return ChooseDisplays(env, candidates);
}

// Starts the next system in the order that starts; false when none is left.
bool Start() {
    if (desktop.next == 0 && desktop.order.empty()) {
        desktop.order = Order();
    }
    while (desktop.next < desktop.order.size()) {
        const WindowSystem& system = WindowSystems[desktop.order[desktop.next++]].system();
        if (system.start()) {
            desktop.system = &system;
            return true;
        }
    }
    return false;
}

// Why the started system's open failed.
DisplayOpenResult OpenFailure(const WindowSystem& system) {
    if (system.gone != nullptr && system.gone()) {
        return DisplayOpenResult::Gone;
    }
    if (system.denied != nullptr && system.denied()) {
        return DisplayOpenResult::Denied;
    }
    if (system.outOfMemory != nullptr && system.outOfMemory()) {
        return DisplayOpenResult::NoMemory;
    }
    return DisplayOpenResult::CannotShow;
}

}  // namespace

bool DisplayDetect() {
    // Once a system has started, asking again neither restarts it nor goes through the attempts a
    // second time.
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
    // A system whose window cannot be had gives way to the next that starts (Wayland's buffers
    // short of memory, say, and X11's shared images); the first one's reason stands when none
    // opens.
    DisplayOpenResult first = DisplayOpenResult::Opened;
    do {
        desktop.open = desktop.system->open(view);
        if (desktop.open) {
            return DisplayOpenResult::Opened;
        }
        const DisplayOpenResult failure = OpenFailure(*desktop.system);
        first = first == DisplayOpenResult::Opened ? failure : first;
        desktop.system->stop();
        desktop.system = nullptr;
    } while (Start());
    DisplayClose();
    return first;
}

void DisplayRefresh(std::span<const PixelRect> changed) {
    if (desktop.open) {
        desktop.system->refresh(changed);
    }
}

// Also ends a system that was started but has no open window. A second call finds no system and
// stops nothing.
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
