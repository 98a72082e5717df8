// Key presses through real keymaps (xkeyboard-config's layouts), as every window system that
// maps keys with xkbcommon reads them: every key is a keystroke but the modifiers and locks
// alone, dead keys and keys no toolkit names included; Ctrl+Pause is a break and Alt+Enter
// the full-screen toggle, with the modifiers held, latched (sticky keys) or locked.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <memory>

#include "platform/window/xkb_key.h"

namespace {

struct Keyboard {
    // The deleter is a function pointer, so it has to be supplied even while the pointer is null;
    // it is not called for a null pointer.
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{nullptr, xkb_context_unref};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap{nullptr, xkb_keymap_unref};
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state{nullptr, xkb_state_unref};

    explicit Keyboard(const char* layout, const char* options = "") {
        context.reset(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
        const xkb_rule_names names{"evdev", "pc105", layout, "", options};
        keymap.reset(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (keymap) {
            state.reset(xkb_state_new(keymap.get()));
        }
    }
    // As the compositor's modifiers event would leave the state with these keys held.
    void Hold(std::initializer_list<uint32_t> codes) {
        for (const uint32_t code : codes) {
            xkb_state_update_key(state.get(), code + 8, XKB_KEY_DOWN);
        }
    }
    // As the display's modifiers event would leave the state with these modifiers latched or
    // locked (sticky keys: a modifier pressed and released applies to the next key).
    void Set(std::initializer_list<const char*> latched,
             std::initializer_list<const char*> locked) {
        xkb_state_update_mask(state.get(), 0, Mask(latched), Mask(locked), 0, 0, 0);
    }
    KeyMeaning Press(uint32_t code) { return MeaningOfXkbKey(state.get(), code + 8); }

  private:
    xkb_mod_mask_t Mask(std::initializer_list<const char*> names) const {
        xkb_mod_mask_t mask = 0;
        for (const char* name : names) {
            const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap.get(), name);
            EXPECT_NE(index, XKB_MOD_INVALID) << name;
            mask |= xkb_mod_mask_t{1} << index;
        }
        return mask;
    }
};

// A key that switches the layout where a modifier is held (Super+Space with grp:win_space_toggle,
// Alt+Shift with grp:alt_shift_toggle) does a modifier's work: no keystroke. Alone, it is one.
TEST(XkbKey, AKeyThatSwitchesTheLayoutIsAModifiersWork) {
    const struct {
        const char* options;
        std::initializer_list<uint32_t> held;
        uint32_t code;
        KeyMeaning want;
    } cases[] = {
        {"grp:win_space_toggle", {KEY_LEFTMETA}, KEY_SPACE, KeyMeaning::Nothing},
        {"grp:win_space_toggle", {}, KEY_SPACE, KeyMeaning::Keystroke},
        {"grp:win_space_toggle", {KEY_LEFTSHIFT}, KEY_SPACE, KeyMeaning::Keystroke},
        {"grp:alt_shift_toggle", {KEY_LEFTALT}, KEY_LEFTSHIFT, KeyMeaning::Nothing},
        {"", {KEY_LEFTMETA}, KEY_SPACE, KeyMeaning::Keystroke},
    };
    for (const auto& c : cases) {
        Keyboard keyboard("us,de", c.options);
        ASSERT_TRUE(keyboard.state) << c.options;
        keyboard.Hold(c.held);
        EXPECT_EQ(keyboard.Press(c.code), c.want) << c.options << ", key " << c.code;
    }
}

TEST(XkbKey, EveryKeyButModifiersAndLocksIsAKeystrokeOnEachLayout) {
    // A code names a position and the layout gives it a symbol: KEY_1 types an ampersand on `fr`,
    // and KEY_GRAVE is a dead key on `de`. The last column only labels failures.
    const struct {
        const char* layout;
        uint32_t code;
        KeyMeaning want;
        const char* what;
    } cases[] = {
        {"us", KEY_A, KeyMeaning::Keystroke, "a"},
        {"us", KEY_ESC, KeyMeaning::Keystroke, "Escape"},
        {"us", KEY_PAUSE, KeyMeaning::Keystroke, "Pause alone"},
        {"us", 144, KeyMeaning::Keystroke, "XF86Explorer"},
        {"us", 101, KeyMeaning::Keystroke, "Linefeed"},
        {"us", KEY_ENTER, KeyMeaning::Keystroke, "Return alone"},
        {"de", KEY_GRAVE, KeyMeaning::Keystroke, "dead_circumflex"},
        {"de", KEY_EQUAL, KeyMeaning::Keystroke, "dead_acute"},
        {"fr", KEY_LEFTBRACE, KeyMeaning::Keystroke, "dead_circumflex"},
        {"fr", KEY_1, KeyMeaning::Keystroke, "ampersand"},
        {"us", KEY_LEFTSHIFT, KeyMeaning::Nothing, "Shift"},
        {"us", KEY_RIGHTCTRL, KeyMeaning::Nothing, "Control"},
        {"us", KEY_LEFTALT, KeyMeaning::Nothing, "Alt"},
        {"us", KEY_LEFTMETA, KeyMeaning::Nothing, "Super"},
        {"de", KEY_RIGHTALT, KeyMeaning::Nothing, "AltGr (ISO_Level3_Shift)"},
        {"fr", KEY_CAPSLOCK, KeyMeaning::Nothing, "Caps Lock"},
        {"us", KEY_NUMLOCK, KeyMeaning::Nothing, "Num Lock"},
        {"us", KEY_SCROLLLOCK, KeyMeaning::Nothing, "Scroll Lock"},
    };
    for (const auto& c : cases) {
        // A new keyboard per row keeps one row's state out of the next.
        Keyboard keyboard(c.layout);
        ASSERT_TRUE(keyboard.state) << "no keymap for " << c.layout << " (xkb-data)";
        EXPECT_EQ(keyboard.Press(c.code), c.want) << c.layout << ": " << c.what;
    }
}

TEST(XkbKey, HeldModifiersComeFromTheState) {
    const struct {
        // The array behind each list lives as long as `cases`; copying the list elsewhere would
        // not copy its elements.
        std::initializer_list<uint32_t> held;
        uint32_t code;
        KeyMeaning want;
    } cases[] = {
        {{KEY_LEFTCTRL}, KEY_PAUSE, KeyMeaning::Break},  // Break at Pause's second level
        {{KEY_RIGHTCTRL}, KEY_PAUSE, KeyMeaning::Break},
        {{KEY_LEFTSHIFT}, KEY_PAUSE, KeyMeaning::Keystroke},
        {{KEY_LEFTALT}, KEY_ENTER, KeyMeaning::FullScreen},
        {{KEY_LEFTALT}, KEY_KPENTER, KeyMeaning::FullScreen},
        {{KEY_LEFTALT, KEY_LEFTCTRL}, KEY_ENTER, KeyMeaning::Keystroke},
        {{KEY_LEFTSHIFT}, KEY_A, KeyMeaning::Keystroke},
        {{KEY_LEFTCTRL}, KEY_C, KeyMeaning::Keystroke},
    };
    // Alt turns either Enter key into the toggle, but Ctrl held as well makes it a keystroke
    // again. Pause becomes a break with Ctrl from either side, not with Shift.
    for (const auto& c : cases) {
        Keyboard keyboard("us");
        ASSERT_TRUE(keyboard.state);
        keyboard.Hold(c.held);
        EXPECT_EQ(keyboard.Press(c.code), c.want) << "key " << c.code;
    }
}

TEST(XkbKey, LatchedAndLockedModifiersCountAsHeld) {
    const struct {
        std::initializer_list<const char*> latched;
        std::initializer_list<const char*> locked;
        uint32_t code;
        KeyMeaning want;
    } cases[] = {
        {{XKB_MOD_NAME_CTRL}, {}, KEY_PAUSE, KeyMeaning::Break},
        {{XKB_MOD_NAME_ALT}, {}, KEY_ENTER, KeyMeaning::FullScreen},
        {{XKB_MOD_NAME_ALT, XKB_MOD_NAME_SHIFT}, {}, KEY_ENTER, KeyMeaning::Keystroke},
        {{}, {XKB_MOD_NAME_CTRL}, KEY_PAUSE, KeyMeaning::Break},
        {{}, {XKB_MOD_NAME_CAPS}, KEY_ENTER, KeyMeaning::Keystroke},  // Caps Lock is no Alt
        {{}, {XKB_MOD_NAME_NUM}, KEY_PAUSE, KeyMeaning::Keystroke},   // nor Num Lock Ctrl
        {{XKB_MOD_NAME_CTRL}, {}, KEY_LEFTSHIFT, KeyMeaning::Nothing},
    };
    for (const auto& c : cases) {
        Keyboard keyboard("us");
        ASSERT_TRUE(keyboard.state);
        keyboard.Set(c.latched, c.locked);
        EXPECT_EQ(keyboard.Press(c.code), c.want) << "key " << c.code;
    }
}

// These calls take the evdev code as it is, without the 8 that Press adds: left Shift is 42, and
// 50 would be the M key.
TEST(XkbKey, WithoutAKeymapTheModifierCodesAloneAreNoKeystroke) {
    EXPECT_EQ(MeaningOfEvdevKey(KEY_A), KeyMeaning::Keystroke);
    EXPECT_EQ(MeaningOfEvdevKey(144), KeyMeaning::Keystroke);
    for (const uint32_t code : {KEY_LEFTSHIFT, KEY_RIGHTALT, KEY_CAPSLOCK, KEY_LEFTMETA}) {
        EXPECT_EQ(MeaningOfEvdevKey(code), KeyMeaning::Nothing) << code;
    }
}

}  // namespace
