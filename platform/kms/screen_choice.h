#pragma once
// Which screen of a DRM device the console's display drives, on which CRTC and in which mode,
// out of what the device says of its connectors. The device (device.cpp) gathers their state
// once a card and asks here. Pure.
//
// The screen is the connected connector that is lit, in the mode it has (never a mode switch);
// when none is lit, the first connected one that has a mode and a CRTC to drive it: its
// preferred mode, else its first, on the first CRTC its encoders can drive.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct ConnectorState {
    bool connected = false;
    uint32_t litCrtc = 0;              // the CRTC that shows it now in a valid mode, 0 when dark
    std::vector<bool> preferredModes;  // its modes in its order: whether each is preferred
    std::vector<uint32_t> crtcs;       // the CRTCs its encoders can drive, in the device's order
};

struct ScreenChoice {
    size_t connector = 0;  // in the list given
    uint32_t crtc = 0;
    bool lit = false;  // the CRTC keeps its mode; otherwise `mode` is the connector's to set
    size_t mode = 0;
    bool operator==(const ScreenChoice&) const = default;
};

std::optional<ScreenChoice> ChooseScreen(std::span<const ConnectorState> connectors);
