// The parts of X's raw key presses that need no display: the modifier bits of a key event's
// state, and a held key's auto-repeat.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/console/keys.h"
#include "platform/sdl/x11/x_keys.h"

namespace {

// Keysyms and state bits, as X numbers them.
constexpr uint32_t ShiftL = 0xffe1, ShiftR = 0xffe2, ControlL = 0xffe3, ControlR = 0xffe4;
constexpr uint32_t CapsLock = 0xffe5, MetaL = 0xffe7, AltL = 0xffe9, AltR = 0xffea;
constexpr uint32_t SuperL = 0xffeb, SuperR = 0xffec, HyperL = 0xffed, NumLock = 0xff7f;
constexpr uint32_t Level3Shift = 0xfe03, ModeSwitch = 0xff7e, Return = 0xff0d;
constexpr uint32_t ShiftMask = 1u << 0, LockMask = 1u << 1, ControlMask = 1u << 2;
constexpr uint32_t Mod1Mask = 1u << 3, Mod2Mask = 1u << 4, Mod3Mask = 1u << 5;
constexpr uint32_t Mod4Mask = 1u << 6, Mod5Mask = 1u << 7;

// The modifier map of an X server with its default keyboard, four keys per modifier.
const std::vector<uint32_t> DefaultMap = {
    ShiftL,      ShiftR,     0,      0,       // Shift
    CapsLock,    0,          0,      0,       // Lock
    ControlL,    ControlR,   0,      0,       // Control
    AltL,        AltR,       MetaL,  0,       // Mod1
    NumLock,     0,          0,      0,       // Mod2
    0,           0,          0,      0,       // Mod3
    SuperL,      SuperR,     SuperL, HyperL,  // Mod4
    Level3Shift, ModeSwitch, 0,      0,       // Mod5
};

TEST(XKeys, ModifierBitsComeFromTheServersModifierMap) {
    const ModifierBits usual = ModifierBitsOf(DefaultMap, 4);
    EXPECT_EQ((std::array{usual.shift, usual.ctrl, usual.alt, usual.super}),
              (std::array{ShiftMask, ControlMask, Mod1Mask, Mod4Mask}));

    // Alt on Mod3 and Super on Mod2 and Mod4, two keys per modifier.
    const std::vector<uint32_t> moved = {
        ShiftL,   0,       // Shift
        0,        0,       // Lock
        ControlL, 0,       // Control
        0,        0,       // Mod1
        SuperL,   0,       // Mod2
        AltR,     0,       // Mod3
        0,        SuperR,  // Mod4
        0,        0,       // Mod5
    };
    const ModifierBits elsewhere = ModifierBitsOf(moved, 2);
    EXPECT_EQ(elsewhere.alt, Mod3Mask);
    EXPECT_EQ(elsewhere.super, Mod2Mask | Mod4Mask);

    // No Alt key at all: no state means Alt.
    const std::vector<uint32_t> noAlt = {ShiftL, 0, ControlL, 0, 0, 0, 0, 0};
    EXPECT_EQ(ModifierBitsOf(noAlt, 1).alt, 0u);
    EXPECT_FALSE(ModifierBitsOf(noAlt, 1).Held(0xff).alt);
}

TEST(XKeys, KeyPressStatesMeanWhatTheKeyboardRuleSays) {
    const ModifierBits bits = ModifierBitsOf(DefaultMap, 4);
    const struct {
        const char* name;
        uint32_t keysym;
        uint32_t state;
        KeyMeaning meaning;
    } cases[] = {
        {"Alt+Return", Return, Mod1Mask, KeyMeaning::FullScreen},
        {"Alt+Return with Num Lock and Caps Lock on", Return, Mod1Mask | Mod2Mask | LockMask,
         KeyMeaning::FullScreen},
        {"Ctrl+Alt+Return", Return, Mod1Mask | ControlMask, KeyMeaning::Keystroke},
        {"Shift+Alt+Return", Return, Mod1Mask | ShiftMask, KeyMeaning::Keystroke},
        {"Super+Alt+Return", Return, Mod1Mask | Mod4Mask, KeyMeaning::Keystroke},
        {"AltGr+Return: a level, not Alt", Return, Mod5Mask, KeyMeaning::Keystroke},
        {"Return", Return, 0, KeyMeaning::Keystroke},
        {"Ctrl+Pause", 0xff13, ControlMask, KeyMeaning::Break},
        {"Ctrl+Pause with Num Lock on", 0xff13, ControlMask | Mod2Mask, KeyMeaning::Break},
        {"Alt held down alone", AltL, Mod1Mask, KeyMeaning::Nothing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeaningOfKeysym(c.keysym, bits.Held(c.state)), c.meaning) << c.name;
    }
}

// A key event, as the server sends it in order.
struct KeyEvent {
    bool press;
    uint8_t keycode;
    uint32_t time;
    bool repeat;  // what a press must be taken for
};

void ExpectRepeats(KeyRepeats& repeats, const std::vector<KeyEvent>& events, const char* name) {
    for (size_t i = 0; i < events.size(); ++i) {
        const KeyEvent& e = events[i];
        if (e.press) {
            EXPECT_EQ(repeats.Press(e.keycode, e.time), e.repeat) << name << ", event " << i;
        } else {
            repeats.Release(e.keycode, e.time);
        }
    }
}

TEST(XKeys, AutoRepeatIsToldFromNewPressesWhicheverWayTheServerRepeats) {
    constexpr uint8_t Alt = 64, Enter = 36, A = 38;
    const struct {
        const char* name;
        std::vector<KeyEvent> events;
    } cases[] = {
        {"presses with no release between",
         {{true, Alt, 100, false},
          {true, Enter, 110, false},
          {true, Enter, 770, true},
          {true, Enter, 803, true},
          {false, Enter, 850, false},
          {true, Enter, 900, false}}},
        {"a release and a press at the same time",
         {{true, Enter, 100, false},
          {false, Enter, 760, false},
          {true, Enter, 760, true},
          {false, Enter, 793, false},
          {true, Enter, 793, true},
          {false, Enter, 800, false},
          {true, Enter, 900, false}}},
        {"another key between",
         {{true, Enter, 100, false},
          {false, Enter, 200, false},
          {true, A, 200, false},
          {true, Enter, 300, false}}},
    };
    for (const auto& c : cases) {
        KeyRepeats repeats;
        ExpectRepeats(repeats, c.events, c.name);
    }
}

TEST(XKeys, TheKeysDownWhenTheFocusComesBackReplaceWhatWasSeen) {
    constexpr uint8_t Enter = 36;
    std::array<uint8_t, 32> none{};
    std::array<uint8_t, 32> enterDown{};
    enterDown[Enter / 8] = static_cast<uint8_t>(1u << (Enter % 8));

    KeyRepeats repeats;
    EXPECT_FALSE(repeats.Press(Enter, 100));
    repeats.KeysDown(none);  // released while another window had the focus
    EXPECT_FALSE(repeats.Press(Enter, 5000));
    repeats.KeysDown(enterDown);  // still held when the focus came back
    EXPECT_TRUE(repeats.Press(Enter, 5600));
}

}  // namespace
