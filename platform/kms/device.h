#pragma once
// The DRM device the console's screen is on, as the console's display (kms_window.cpp) uses
// it: OpenDevice at the start, ShowBuffer once the picture is drawn and again after each VT
// switch back, RestoreScreen and CloseDevice at the end. Only modes the screen already has
// are used: the mode it shows now, or the screen's preferred mode when nothing is lit.
#include <xf86drmMode.h>

#include <cstdint>

enum class DeviceAccess {
    Opened,
    None,    // no DRM device with a connected screen
    Denied,  // a device that may not be used: no permission, or another program holds it
};

struct KmsDevice {
    int fd = -1;
    char path[32] = {};  // its node, /dev/dri/cardN
    uint32_t connector = 0;
    uint32_t crtc = 0;
    drmModeModeInfo mode{};  // the one the screen keeps
    // The screen as it was before, put back at the end: its buffer, place and mode, or
    // nothing when it was dark.
    bool hadCrtc = false;
    uint32_t savedBuffer = 0;
    uint32_t savedX = 0;
    uint32_t savedY = 0;
    drmModeModeInfo savedMode{};
    bool savedModeValid = false;
};

// Opens the first of /dev/dri/card0 to card15 with a connected screen that the program may
// drive (it is, or becomes, the device's master), and picks its screen by the rule of
// screen_choice.h. Nothing stays open unless Opened.
DeviceAccess OpenDevice(KmsDevice& device);

enum class ShowResult {
    Shown,
    Refused,  // the program is not the device's master now
    Gone,     // the device went away (unplugged, its driver unbound)
};

// Shows `buffer` on the screen at its mode.
ShowResult ShowBuffer(const KmsDevice& device, uint32_t buffer);

// Puts the screen back as it was. Async-signal-safe: the crash handler and the watchdog call
// it too.
void RestoreScreen(const KmsDevice& device);

// Lets go of the device: its master role and the descriptor.
void CloseDevice(KmsDevice& device);
