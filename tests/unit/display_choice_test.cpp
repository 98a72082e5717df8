// Which window systems the desktop window tries, and in what order.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/display_choice.h"

namespace {

// Hands ChooseDisplays one environment per table row and compares the list of attempts it returns
// with the expected one. The constants are the attempts that recur in the rows.
const DisplayAttempt Wayland{true, {}};
const DisplayAttempt X11{false, "x11"};
const DisplayAttempt Kms{false, "KMSDRM"};

TEST(DisplayChoice, FollowsTheEnvironment) {
    const struct {
        const char* what;
        // Rows fill this in the order SDL_VIDEODRIVER, Wayland display, X display; a null pointer
        // stands for an unset variable.
        DisplayEnvironment env;
        std::vector<DisplayAttempt> attempts;
    } cases[] = {
        {"nothing set", {}, {Kms}},
        {"an X session", {nullptr, nullptr, ":0"}, {X11, Kms}},
        {"a Wayland session with its X server", {nullptr, "wayland-0", ":0"}, {Wayland, X11, Kms}},
        {"Wayland alone", {nullptr, "wayland-1", nullptr}, {Wayland, Kms}},
        {"empty values count as unset", {"", "", ""}, {Kms}},
        {"SDL_VIDEODRIVER decides alone", {"x11", "wayland-0", ":0"}, {X11}},
        {"its wayland is the program's own client", {"Wayland", nullptr, ":0"}, {Wayland}},
        {"a list, in order, once each",
         {"KMSDRM,,wayland,x11,wayland", nullptr, nullptr},
         {Kms, Wayland, X11}},
        {"any other name goes to SDL", {"offscreen", nullptr, nullptr}, {{false, "offscreen"}}},
    };
    for (const auto& c : cases) {
        // Comparing whole vectors checks length and order too, so an extra fallback fails just
        // like a missing one.
        EXPECT_EQ(ChooseDisplays(c.env), c.attempts) << c.what;
    }
}

}  // namespace
