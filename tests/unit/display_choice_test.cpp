// Which window systems the desktop window tries, and in what order.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/display_choice.h"

namespace {

// The desktop window's table, as a session would leave it.
struct Session {
    bool wayland = false;  // WAYLAND_DISPLAY set
    bool x = false;        // DISPLAY set
};

// The result holds positions in this table, not names. The console entry is available in every
// session, which is why it ends each order that the session alone decides.
std::vector<size_t> Choose(DisplayEnvironment env, Session session) {
    const DisplayCandidate candidates[] = {
        {"wayland", session.wayland},
        {"x11", session.x},
        {"kms", true},
    };
    return ChooseDisplays(env, candidates);
}

// These must follow the order of the table in Choose.
constexpr size_t Wayland = 0;
constexpr size_t X11 = 1;
constexpr size_t Kms = 2;

TEST(DisplayChoice, FollowsTheSessionUnlessTheUserChooses) {
    // In env the first value is BALLS_DISPLAY and the second SDL_VIDEODRIVER; null or empty means
    // unset. Vectors are compared whole, so an extra fallback fails as a wrong order does. For
    // example, "KMS,,wayland,X11,wayland" gives {2, 0, 1}: the empty item and the second wayland
    // drop out, and the unset session variables don't matter. A variable that is set but names
    // nothing usable gives an empty list, not the session's order.
    const struct {
        const char* what;
        DisplayEnvironment env;
        Session session;
        std::vector<size_t> order;
    } cases[] = {
        {"no session", {}, {}, {Kms}},
        {"an X session", {}, {false, true}, {X11, Kms}},
        {"a Wayland session with its X server", {}, {true, true}, {Wayland, X11, Kms}},
        {"Wayland alone", {}, {true, false}, {Wayland, Kms}},
        {"empty values count as unset", {"", ""}, {false, true}, {X11, Kms}},
        {"BALLS_DISPLAY decides alone, outside its session too",
         {"x11", nullptr},
         {true, false},
         {X11}},
        {"a list, in order, once each, any case",
         {"KMS,,wayland,X11,wayland", nullptr},
         {},
         {Kms, Wayland, X11}},
        {"names it has no system of are skipped", {"sdl,x11,dummy", nullptr}, {}, {X11}},
        {"nothing but such names tries nothing", {"dummy", nullptr}, {true, true}, {}},
        {"BALLS_DISPLAY before SDL_VIDEODRIVER", {"wayland", "x11"}, {}, {Wayland}},
        {"SDL_VIDEODRIVER's names where they map", {nullptr, "KMSDRM,x11"}, {}, {Kms, X11}},
        {"SDL_VIDEODRIVER's wayland", {nullptr, "Wayland"}, {false, true}, {Wayland}},
        {"SDL_VIDEODRIVER's other drivers are none of the program's",
         {nullptr, "offscreen,kms,x11"},
         {true, true},
         {X11}},
        {"an SDL driver alone that maps to nothing", {nullptr, "dummy"}, {true, true}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Choose(c.env, c.session), c.order) << c.what;
    }
}

}  // namespace
