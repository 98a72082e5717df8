// The desktop window: the display service and the console's window calls, on the first window
// system that starts in the order display_choice.h gives.
#include <cstdlib>

#include "platform/graph/display.h"
#include "platform/window/display_choice.h"
#include "platform/window/window.h"
#include "platform/window/window_system.h"

namespace {

// Whenever open is true, system is set too, so the calls below test only open before they use the
// system.
struct Desktop {
    const WindowSystem* system = nullptr;  // started by DisplayDetect, until DisplayClose
    bool open = false;
};
Desktop desktop;

// Reads the environment afresh on each run and leaves desktop untouched when every attempt fails,
// so a later call can try again.
bool Start() {
    DisplayEnvironment env;
    env.sdlVideoDriver = std::getenv("SDL_VIDEODRIVER");
    env.waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    env.xDisplay = std::getenv("DISPLAY");
    for (const DisplayAttempt& attempt : ChooseDisplays(env)) {
        const WindowSystem& system = attempt.wayland ? WaylandWindowSystem() : SdlWindowSystem();
        if (system.start(attempt.wayland ? "wayland" : attempt.sdlDriver)) {
            desktop.system = &system;
            return true;
        }
    }
    return false;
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
    // DisplayDetect need not come first: without a started system, one is started here.
    if (desktop.system == nullptr && !Start()) {
        return DisplayOpenResult::CannotShow;
    }
    desktop.open = desktop.system->open(view);
    if (desktop.open) {
        return DisplayOpenResult::Opened;
    }
    // This has to be asked before DisplayClose, which stops the system and clears the pointer. A
    // system without the function counts as not gone, so its failure is reported as CannotShow.
    const bool gone = desktop.system->gone != nullptr && desktop.system->gone();
    DisplayClose();
    return gone ? DisplayOpenResult::Gone : DisplayOpenResult::CannotShow;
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

bool WindowIsOpen() {
    return desktop.open;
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
