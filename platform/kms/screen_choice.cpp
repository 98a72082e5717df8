/*
 * Goes over the connectors twice, so that a lit screen late in the list still wins over a dark one
 * before it; within a pass the first match is taken.
 */
#include "platform/kms/screen_choice.h"

namespace {

std::optional<ScreenChoice> Dark(const ConnectorState& state, size_t index) {
    if (!state.connected || state.preferredModes.empty() || state.crtcs.empty()) {
        return std::nullopt;
    }
    // Stays 0, the first mode, when none is marked preferred.
    size_t mode = 0;
    for (size_t i = 0; i < state.preferredModes.size(); ++i) {
        if (state.preferredModes[i]) {
            mode = i;
            break;
        }
    }
    return ScreenChoice{index, state.crtcs.front(), false, mode};
}

}  // namespace

std::optional<ScreenChoice> ChooseScreen(std::span<const ConnectorState> connectors) {
    for (size_t i = 0; i < connectors.size(); ++i) {
        if (connectors[i].connected && connectors[i].litCrtc != 0) {
            // The mode index is only a filler here, as the CRTC keeps its mode.
            return ScreenChoice{i, connectors[i].litCrtc, true, 0};
        }
    }
    for (size_t i = 0; i < connectors.size(); ++i) {
        if (const auto choice = Dark(connectors[i], i)) {
            return choice;
        }
    }
    return std::nullopt;
}
