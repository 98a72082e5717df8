// The screen the console's display drives: the lit one in its own mode, else the first
// connected one that can be lit, in its preferred mode.
#include "platform/kms/screen_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

ConnectorState Lit(uint32_t crtc) {
    return {true, crtc, {true}, {crtc}};
}

// `preferred` has one entry per mode, so its length is the number of modes and an empty list means
// no mode at all. The 0 stands for no CRTC lighting the screen.
ConnectorState Dark(std::vector<bool> preferred, std::vector<uint32_t> crtcs) {
    return {true, 0, std::move(preferred), std::move(crtcs)};
}

// It still has a mode and a usable CRTC, so only the missing connection can rule it out, even with
// `litCrtc` set.
ConnectorState Unplugged(uint32_t litCrtc = 0) {
    return {false, litCrtc, {true}, {40}};
}

TEST(ScreenChoice, TheLitScreenInItsModeElseTheFirstThatCanBeLit) {
    // `want` holds the connector's index, the CRTC, whether it was already lit, and the mode's
    // index: {false, false, true} with CRTCs 40 and 41 gives {0, 40, false, 2}. The lit case names
    // no mode index, since that screen keeps its mode.
    const struct {
        const char* what;
        std::vector<ConnectorState> connectors;
        std::optional<ScreenChoice> want;
    } cases[] = {
        {"the lit one, after a dark one", {Dark({true}, {40}), Lit(41)}, ScreenChoice{1, 41, true}},
        {"a lit one that is not connected is passed over",
         {Unplugged(41), Dark({false, true}, {40})},
         ScreenChoice{1, 40, false, 1}},
        {"dark: the preferred mode",
         {Dark({false, false, true}, {40, 41})},
         ScreenChoice{0, 40, false, 2}},
        {"dark, none preferred: the first",
         {Dark({false, false}, {41})},
         ScreenChoice{0, 41, false, 0}},
        {"connected with no mode is passed over",
         {Dark({}, {40}), Dark({true}, {41})},
         ScreenChoice{1, 41, false, 0}},
        {"connected with no CRTC is passed over",
         {Dark({true}, {}), Dark({true}, {41})},
         ScreenChoice{1, 41, false, 0}},
        {"nothing connected", {Unplugged(), Unplugged(41)}, std::nullopt},
        {"no connectors", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseScreen(c.connectors), c.want) << c.what;
    }
}

}  // namespace
