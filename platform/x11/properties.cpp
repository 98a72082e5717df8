// What the window tells the window manager and the desktop about itself: its title, class
// and icon, the process it belongs to, its size hints, and that it takes the close request.
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/window/window_names.h"
#include "platform/x11/icon_property.h"
#include "platform/x11/properties.h"

namespace {

void SetProperty(XClient& x, xcb_atom_t name, xcb_atom_t type, uint8_t format, uint32_t count,
                 const void* data) {
    xcb_change_property(x.connection, XCB_PROP_MODE_REPLACE, x.window, name, type, format, count,
                        data);
}

void SetText(XClient& x, xcb_atom_t name, xcb_atom_t type, const char* text) {
    SetProperty(x, name, type, 8, static_cast<uint32_t>(std::strlen(text)), text);
}

// WM_CLASS: the instance and the class, each ending in a zero byte.
void SetClass(XClient& x) {
    const size_t length = std::strlen(WindowAppId);
    std::vector<char> both(2 * (length + 1), '\0');
    std::memcpy(both.data(), WindowAppId, length);
    std::memcpy(both.data() + length + 1, WindowAppId, length);
    SetProperty(x, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(both.size()),
                both.data());
}

// The process, and the machine it runs on, so that the desktop can tell whose window it is.
void SetProcess(XClient& x) {
    const auto pid = static_cast<uint32_t>(getpid());
    SetProperty(x, x.atoms.netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    std::array<char, 256> host{};
    if (gethostname(host.data(), host.size() - 1) == 0) {
        SetText(x, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, host.data());
    }
}

// WM_NORMAL_HINTS: where the program puts it, its size, and the sizes it may take. `place`
// is centred on its monitor: with the centre as the point that stays put, a manager that
// frames the window centres the frame there, title bar and all, instead of hanging the frame
// from the window's top-left corner, down and over the work area's edge.
void SetSizeHints(XClient& x, const PixelRect& place) {
    enum : uint32_t {
        ProgramPosition = 4,
        ProgramSize = 8,
        MinimumSize = 16,
        MaximumSize = 32,
        WindowGravity = 512,
        CenterGravity = 5,
    };
    std::array<uint32_t, 18> hints{};
    hints[0] = ProgramPosition | ProgramSize | MinimumSize | MaximumSize | WindowGravity;
    hints[1] = static_cast<uint32_t>(place.x);
    hints[2] = static_cast<uint32_t>(place.y);
    hints[3] = static_cast<uint32_t>(place.width);
    hints[4] = static_cast<uint32_t>(place.height);
    hints[5] = static_cast<uint32_t>(x.view.width);
    hints[6] = static_cast<uint32_t>(x.view.height);
    hints[7] = static_cast<uint32_t>(x.largest.width);
    hints[8] = static_cast<uint32_t>(x.largest.height);
    hints[17] = CenterGravity;
    SetProperty(x, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, hints.size(),
                hints.data());
    // WM_HINTS: it takes the keyboard focus, and opens as a normal window.
    enum : uint32_t { InputHint = 1, StateHint = 2, NormalState = 1 };
    const std::array<uint32_t, 9> wm{InputHint | StateHint, 1, NormalState};
    SetProperty(x, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, wm.size(), wm.data());
}

// _NET_WM_ICON: the program's own icon, in the mode's colours.
void SetIcon(XClient& x) {
    const std::vector<uint32_t> icon = WindowIconProperty(*x.view.palette);
    if (!icon.empty()) {
        SetProperty(x, x.atoms.netWmIcon, XCB_ATOM_CARDINAL, 32, static_cast<uint32_t>(icon.size()),
                    icon.data());
    }
}

}  // namespace

void SetWindowProperties(XClient& x, const PixelRect& place) {
    SetText(x, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, WindowTitle);
    SetText(x, x.atoms.netWmName, x.atoms.utf8String, WindowTitle);
    SetClass(x);
    SetProcess(x);
    SetSizeHints(x, place);
    SetProperty(x, x.atoms.wmProtocols, XCB_ATOM_ATOM, 32, 1, &x.atoms.wmDeleteWindow);
    SetProperty(x, x.atoms.netWmWindowType, XCB_ATOM_ATOM, 32, 1, &x.atoms.netWmWindowTypeNormal);
    SetIcon(x);
}
