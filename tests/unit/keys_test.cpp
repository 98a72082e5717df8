// The keyboard buffer's rule, by keysym and by the browser's key names.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "platform/console/keys.h"

namespace {

// Tables of key presses with the modifiers held and the KeyMeaning each must have. One goes
// through MeaningOfKeysym with X keysyms, the other through MeaningOfWebKey with a browser's key
// and code strings, and both expect one rule. Modifier and lock keys mean nothing, Enter with Alt
// alone switches full screen, Pause with Ctrl is a break, and the other keys listed are
// keystrokes.
constexpr KeyModifiers None{};
constexpr KeyModifiers Alt{.alt = true};
constexpr KeyModifiers Ctrl{.ctrl = true};
// An extra modifier matters for one rule and not for the other: with this set Return is a plain
// keystroke, but Pause is still a break.
constexpr KeyModifiers CtrlAlt{.ctrl = true, .alt = true};
constexpr KeyModifiers ShiftAlt{.shift = true, .alt = true};

TEST(Keys, KeysymsMeanWhatTheBufferRuleSays) {
    const struct {
        const char* name;
        // The keys that mean nothing do not lie in one range. Many are between 0xffe1 and 0xffee,
        // but Scroll_Lock is 0xff14, Num_Lock 0xff7f, and the ISO shifts and locks start at
        // 0xfe01. The dead keys at 0xfe51 and 0xfe52 share that high byte and are keystrokes, so
        // the high byte alone cannot decide.
        uint32_t keysym;
        KeyModifiers held;
        KeyMeaning meaning;
    } cases[] = {
        {"a", 0x61, None, KeyMeaning::Keystroke},
        {"Ctrl+C is an ordinary key", 0x63, Ctrl, KeyMeaning::Keystroke},
        {"Escape", 0xff1b, None, KeyMeaning::Keystroke},
        {"F5", 0xffc2, None, KeyMeaning::Keystroke},
        {"Linefeed", 0xff0a, None, KeyMeaning::Keystroke},
        {"XF86Explorer", 0x1008ff5d, None, KeyMeaning::Keystroke},
        {"dead_acute", 0xfe51, None, KeyMeaning::Keystroke},
        {"dead_circumflex", 0xfe52, None, KeyMeaning::Keystroke},
        {"Shift_L", 0xffe1, None, KeyMeaning::Nothing},
        {"Shift_R", 0xffe2, Alt, KeyMeaning::Nothing},
        {"Control_R", 0xffe4, None, KeyMeaning::Nothing},
        {"Caps_Lock", 0xffe5, None, KeyMeaning::Nothing},
        {"Shift_Lock", 0xffe6, None, KeyMeaning::Nothing},
        {"Meta_L", 0xffe7, None, KeyMeaning::Nothing},
        {"Alt_L", 0xffe9, Ctrl, KeyMeaning::Nothing},
        {"Super_L", 0xffeb, None, KeyMeaning::Nothing},
        {"Hyper_R", 0xffee, None, KeyMeaning::Nothing},
        {"ISO_Lock", 0xfe01, None, KeyMeaning::Nothing},
        {"ISO_Level3_Shift (AltGr)", 0xfe03, None, KeyMeaning::Nothing},
        {"ISO_Level3_Lock", 0xfe04, None, KeyMeaning::Nothing},
        {"ISO_Next_Group", 0xfe08, None, KeyMeaning::Nothing},
        {"ISO_Level5_Shift", 0xfe11, None, KeyMeaning::Nothing},
        {"ISO_Level5_Lock", 0xfe13, None, KeyMeaning::Nothing},
        {"Mode_switch", 0xff7e, None, KeyMeaning::Nothing},
        {"Num_Lock", 0xff7f, None, KeyMeaning::Nothing},
        {"Scroll_Lock", 0xff14, None, KeyMeaning::Nothing},
        {"Return", 0xff0d, None, KeyMeaning::Keystroke},
        {"Alt+Return", 0xff0d, Alt, KeyMeaning::FullScreen},
        {"Alt+KP_Enter", 0xff8d, Alt, KeyMeaning::FullScreen},
        {"Ctrl+Alt+Return", 0xff0d, CtrlAlt, KeyMeaning::Keystroke},
        {"Shift+Alt+Return", 0xff0d, ShiftAlt, KeyMeaning::Keystroke},
        {"Pause", 0xff13, None, KeyMeaning::Keystroke},
        {"Ctrl+Pause", 0xff13, Ctrl, KeyMeaning::Break},
        {"Ctrl+Break", 0xff6b, Ctrl, KeyMeaning::Break},
        {"Ctrl+Alt+Pause", 0xff13, CtrlAlt, KeyMeaning::Break},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeaningOfKeysym(c.keysym, c.held), c.meaning) << c.name;
    }
}

TEST(Keys, BrowserKeysMeanWhatTheirKeysymsMean) {
    const struct {
        std::string_view key;
        // The physical key, whatever the layout makes of it, while the key string is what the
        // layout gives. Both are needed: Ctrl with the Pause key is a break whether the browser
        // names it "Pause" or "Cancel".
        std::string_view code;
        KeyModifiers held;
        KeyMeaning meaning;
    } cases[] = {
        {"a", "KeyA", None, KeyMeaning::Keystroke},
        {"Escape", "Escape", None, KeyMeaning::Keystroke},
        {"Dead", "BracketLeft", None, KeyMeaning::Keystroke},
        {"Unidentified", "", None, KeyMeaning::Keystroke},
        {"Shift", "ShiftLeft", None, KeyMeaning::Nothing},
        {"Control", "ControlRight", None, KeyMeaning::Nothing},
        {"AltGraph", "AltRight", None, KeyMeaning::Nothing},
        {"Meta", "MetaLeft", None, KeyMeaning::Nothing},
        {"CapsLock", "CapsLock", None, KeyMeaning::Nothing},
        {"NumLock", "NumLock", None, KeyMeaning::Nothing},
        {"ScrollLock", "ScrollLock", None, KeyMeaning::Nothing},
        // A layout that gives the Caps Lock key another meaning still has a lock key there.
        {"Escape", "CapsLock", None, KeyMeaning::Nothing},
        {"Enter", "Enter", None, KeyMeaning::Keystroke},
        {"Enter", "Enter", Alt, KeyMeaning::FullScreen},
        {"Enter", "NumpadEnter", Alt, KeyMeaning::FullScreen},
        {"Enter", "Enter", CtrlAlt, KeyMeaning::Keystroke},
        {"Pause", "Pause", None, KeyMeaning::Keystroke},
        {"Pause", "Pause", Ctrl, KeyMeaning::Break},
        {"Cancel", "Pause", Ctrl, KeyMeaning::Break},
        {"c", "KeyC", Ctrl, KeyMeaning::Keystroke},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeaningOfWebKey(c.key, c.code, c.held), c.meaning) << c.key << " " << c.code;
    }
}

}  // namespace
