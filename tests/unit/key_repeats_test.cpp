// A held key's auto-repeat told from a new press in the X server's key events, and the keys
// already held when the window gets the focus.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/x11/key_repeats.h"

namespace {

using Kind = KeyPressKind;

// A key event, as the server sends it in order.
struct KeyEvent {
    bool press;
    uint8_t keycode;
    uint32_t time;
    Kind kind;  // what a press must be taken for
};

void ExpectKinds(KeyRepeats& repeats, const std::vector<KeyEvent>& events, const char* name) {
    for (size_t i = 0; i < events.size(); ++i) {
        const KeyEvent& e = events[i];
        if (e.press) {
            EXPECT_EQ(repeats.Press(e.keycode, e.time), e.kind) << name << ", event " << i;
        } else {
            repeats.Release(e.keycode, e.time);
        }
    }
}

constexpr uint8_t Alt = 64, Enter = 36, A = 38;

TEST(KeyRepeats, AutoRepeatIsToldFromNewPressesWhicheverWayTheServerRepeats) {
    const struct {
        const char* name;
        std::vector<KeyEvent> events;
    } cases[] = {
        {"presses with no release between",
         {{true, Alt, 100, Kind::New},
          {true, Enter, 110, Kind::New},
          {true, Enter, 770, Kind::Repeat},
          {true, Enter, 803, Kind::Repeat},
          {false, Enter, 850, Kind::New},
          {true, Enter, 900, Kind::New}}},
        {"a release and a press at the same time",
         {{true, Enter, 100, Kind::New},
          {false, Enter, 760, Kind::New},
          {true, Enter, 760, Kind::Repeat},
          {false, Enter, 793, Kind::New},
          {true, Enter, 793, Kind::Repeat},
          {false, Enter, 800, Kind::New},
          {true, Enter, 900, Kind::New}}},
        {"another key between",
         {{true, Enter, 100, Kind::New},
          {false, Enter, 200, Kind::New},
          {true, A, 200, Kind::New},
          {true, Enter, 300, Kind::New}}},
    };
    for (const auto& c : cases) {
        KeyRepeats repeats;
        ExpectKinds(repeats, c.events, c.name);
    }
}

std::array<uint8_t, 32> Down(std::initializer_list<uint8_t> keys) {
    std::array<uint8_t, 32> bits{};
    for (const uint8_t k : keys) {
        bits[k / 8] = static_cast<uint8_t>(bits[k / 8] | 1u << (k % 8));
    }
    return bits;
}

TEST(KeyRepeats, TheKeysDownWhenTheFocusComesReplaceWhatWasSeen) {
    KeyRepeats repeats;
    EXPECT_EQ(repeats.Press(Enter, 100), Kind::New);
    repeats.KeysDown(Down({}));  // released while another window had the focus
    EXPECT_EQ(repeats.Press(Enter, 5000), Kind::New);
    repeats.KeysDown(Down({Enter}));  // pressed here, and still held when the focus came back
    EXPECT_EQ(repeats.Press(Enter, 5600), Kind::Repeat);
}

TEST(KeyRepeats, AKeyHeldSinceBeforeTheFocusIsNoPressUntilItGoesUp) {
    for (const bool sameTime : {false, true}) {
        KeyRepeats repeats;
        repeats.KeysDown(Down({A}));
        EXPECT_EQ(repeats.Press(A, 300), Kind::HeldBefore) << sameTime;
        if (sameTime) {  // a server that repeats by a release and a press at once
            repeats.Release(A, 333);
            EXPECT_EQ(repeats.Press(A, 333), Kind::HeldBefore);
        }
        repeats.Release(A, 400);
        EXPECT_EQ(repeats.Press(A, 500), Kind::New) << sameTime;
    }
}

}  // namespace
