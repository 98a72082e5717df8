// The console keyboard's events through real keymaps (xkeyboard-config's layouts) and without
// one: the windows' rule, with Ctrl and the key that gives C as the break on every layout,
// auto-repeats and releases that leave the modifiers as they are, and the keys that switch
// consoles.
#include "platform/kms/console_keys.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <initializer_list>

namespace {

KeyboardNames Layout(const char* layout, const char* variant = "", const char* options = "") {
    return {"pc105", layout, variant, options};
}

// Presses `held` in order, then `key`; what the key meant.
KeyMeaning PressWith(ConsoleKeys& keys, std::initializer_list<uint32_t> held, uint32_t key) {
    for (const uint32_t code : held) {
        EXPECT_EQ(keys.Take({code, true}), KeyMeaning::Nothing) << code;
    }
    return keys.Take({key, true});
}

TEST(ConsoleKeys, CtrlWithTheKeyThatGivesCIsTheBreakOnEachLayout) {
    const struct {
        KeyboardNames names;
        std::initializer_list<uint32_t> held;
        uint32_t key;
        KeyMeaning want;
        const char* what;
    } cases[] = {
        {Layout("us"), {KEY_LEFTCTRL}, KEY_C, KeyMeaning::Break, "Ctrl+C"},
        {Layout("us"), {KEY_RIGHTCTRL, KEY_LEFTSHIFT}, KEY_C, KeyMeaning::Break, "Ctrl+Shift+C"},
        {Layout("us"), {}, KEY_C, KeyMeaning::Keystroke, "C alone"},
        {Layout("us"), {KEY_LEFTCTRL}, KEY_V, KeyMeaning::Keystroke, "Ctrl+V"},
        {Layout("us", "dvorak"), {KEY_LEFTCTRL}, KEY_I, KeyMeaning::Break, "Dvorak's C"},
        {Layout("us", "dvorak"), {KEY_LEFTCTRL}, KEY_C, KeyMeaning::Keystroke, "Dvorak's J"},
        {Layout("fr"), {KEY_LEFTCTRL}, KEY_C, KeyMeaning::Break, "AZERTY"},
        {Layout("ru"), {KEY_LEFTCTRL}, KEY_C, KeyMeaning::Keystroke, "Cyrillic alone: no C"},
        {Layout("us,ru", ",", "grp:alt_shift_toggle"),
         {KEY_LEFTALT, KEY_LEFTSHIFT},
         KEY_C,
         KeyMeaning::Keystroke,
         "Alt+Shift+C (the group switch held)"},
        {Layout("us"), {KEY_LEFTCTRL}, KEY_PAUSE, KeyMeaning::Break, "Ctrl+Pause"},
        {Layout("us"), {KEY_LEFTALT}, KEY_ENTER, KeyMeaning::FullScreen, "Alt+Enter"},
        {Layout("us"), {}, KEY_LEFTSHIFT, KeyMeaning::Nothing, "Shift alone"},
        {Layout("de"), {}, KEY_RIGHTALT, KeyMeaning::Nothing, "AltGr alone"},
        {Layout("us"), {}, KEY_F1, KeyMeaning::Keystroke, "F1"},
    };
    for (const auto& c : cases) {
        ConsoleKeys keys(c.names, SwitchKeys::Switch);
        ASSERT_TRUE(keys.HasKeymap()) << "no keymap for " << c.names.layout << " (xkb-data)";
        EXPECT_EQ(PressWith(keys, c.held, c.key), c.want) << c.what;
    }
}

TEST(ConsoleKeys, ACyrillicGroupTakesTheLatinGroupsC) {
    // "us,ru" switched to its second group, as Alt+Shift does: the key gives Cyrillic es.
    ConsoleKeys keys(Layout("us,ru", ",", "grp:alt_shift_toggle"), SwitchKeys::Switch);
    ASSERT_TRUE(keys.HasKeymap());
    keys.Take({KEY_LEFTALT, true});
    keys.Take({KEY_LEFTSHIFT, true});
    keys.Take({KEY_LEFTSHIFT, false});
    keys.Take({KEY_LEFTALT, false});
    EXPECT_EQ(PressWith(keys, {KEY_LEFTCTRL}, KEY_C), KeyMeaning::Break);
}

TEST(ConsoleKeys, RepeatsAndReleasesKeepTheModifiers) {
    ConsoleKeys keys(Layout("us"), SwitchKeys::Switch);
    ASSERT_TRUE(keys.HasKeymap());
    EXPECT_EQ(keys.Take({KEY_LEFTCTRL, true}), KeyMeaning::Nothing);
    EXPECT_EQ(keys.Take({KEY_LEFTCTRL, true}), KeyMeaning::Nothing);  // its auto-repeat
    EXPECT_EQ(keys.Take({KEY_LEFTCTRL, false}), KeyMeaning::Nothing);
    // One release after the repeat: Ctrl is up.
    EXPECT_EQ(keys.Take({KEY_C, true}), KeyMeaning::Keystroke);
    EXPECT_EQ(keys.Take({KEY_C, true}), KeyMeaning::Keystroke);  // a held key goes on
    EXPECT_EQ(keys.Take({KEY_C, false}), KeyMeaning::Nothing);
    // A key held before the first event: its release alone is no key.
    EXPECT_EQ(keys.Take({KEY_ENTER, false}), KeyMeaning::Nothing);
    // A code past any keyboard's is still a key, and leaves nothing held.
    EXPECT_EQ(keys.Take({0x2000, true}), KeyMeaning::Keystroke);
    EXPECT_EQ(keys.Take({KEY_C, true}), KeyMeaning::Keystroke);
}

TEST(ConsoleKeys, WithoutAKeymapTheCodesOfAStandardKeyboard) {
    ConsoleKeys keys(Layout("no-such-layout"), SwitchKeys::Switch);
    ASSERT_FALSE(keys.HasKeymap());
    const struct {
        std::initializer_list<uint32_t> held;
        uint32_t key;
        KeyMeaning want;
    } cases[] = {
        {{KEY_LEFTCTRL}, KEY_C, KeyMeaning::Break},
        {{KEY_RIGHTCTRL}, KEY_PAUSE, KeyMeaning::Break},
        {{KEY_LEFTALT}, KEY_ENTER, KeyMeaning::FullScreen},
        {{KEY_LEFTALT, KEY_LEFTCTRL}, KEY_ENTER, KeyMeaning::Keystroke},
        {{}, KEY_C, KeyMeaning::Keystroke},
        {{}, KEY_LEFTMETA, KeyMeaning::Nothing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PressWith(keys, c.held, c.key), c.want) << c.key;
        for (const uint32_t code : c.held) {
            keys.Take({code, false});
        }
        keys.Take({c.key, false});
    }
}

TEST(ConsoleKeys, CtrlAltAndAFunctionKeySwitchConsolesOnlyOnTheProgramsOwn) {
    const struct {
        const char* layout;  // "no-such-layout": by the codes
        SwitchKeys switchKeys;
        std::initializer_list<uint32_t> held;
        uint32_t key;
        KeyMeaning want;
        uint32_t console;
    } cases[] = {
        {"us", SwitchKeys::Switch, {KEY_LEFTCTRL, KEY_LEFTALT}, KEY_F2, KeyMeaning::Nothing, 2},
        {"us", SwitchKeys::Switch, {KEY_RIGHTCTRL, KEY_LEFTALT}, KEY_F12, KeyMeaning::Nothing, 12},
        {"us", SwitchKeys::Switch, {KEY_LEFTALT}, KEY_F2, KeyMeaning::Keystroke, 0},
        {"us", SwitchKeys::Switch, {KEY_LEFTCTRL}, KEY_F2, KeyMeaning::Keystroke, 0},
        {"us", SwitchKeys::Switch, {KEY_LEFTCTRL, KEY_LEFTALT}, KEY_A, KeyMeaning::Keystroke, 0},
        {"us", SwitchKeys::AnyKey, {KEY_LEFTCTRL, KEY_LEFTALT}, KEY_F2, KeyMeaning::Keystroke, 0},
        {"no-such-layout",
         SwitchKeys::Switch,
         {KEY_LEFTCTRL, KEY_RIGHTALT},
         KEY_F11,
         KeyMeaning::Nothing,
         11},
        {"no-such-layout", SwitchKeys::Switch, {KEY_LEFTALT}, KEY_F3, KeyMeaning::Keystroke, 0},
        {"no-such-layout",
         SwitchKeys::AnyKey,
         {KEY_LEFTCTRL, KEY_LEFTALT},
         KEY_F3,
         KeyMeaning::Keystroke,
         0},
    };
    for (const auto& c : cases) {
        ConsoleKeys keys(Layout(c.layout), c.switchKeys);
        const KeyMeaning meaning = PressWith(keys, c.held, c.key);
        EXPECT_EQ(meaning, c.want) << c.layout << " " << c.key;
        EXPECT_EQ(keys.SwitchTo(), c.console) << c.layout << " " << c.key;
        // Its auto-repeat asks nothing again.
        keys.Take({c.key, true});
        EXPECT_EQ(keys.SwitchTo(), 0u) << c.layout << " " << c.key;
    }
}

TEST(ConsoleKeys, KeysHeldAtTheStartAreNoKeystrokesTillLetGo) {
    for (const char* layout : {"us", "no-such-layout"}) {
        ConsoleKeys keys(Layout(layout), SwitchKeys::Switch);
        KeySet held;
        held.set(KEY_ENTER);
        held.set(KEY_LEFTCTRL);
        keys.TakeHeldAtStart(held);
        // Enter's auto-repeat and release, then a press of its own.
        EXPECT_EQ(keys.Take({KEY_ENTER, true}), KeyMeaning::Nothing) << layout;
        EXPECT_TRUE(keys.Repeated()) << layout;
        EXPECT_EQ(keys.Take({KEY_ENTER, false}), KeyMeaning::Nothing) << layout;
        EXPECT_EQ(keys.Take({KEY_ENTER, true}), KeyMeaning::Keystroke) << layout;
        // Ctrl, held from the start, is held: with C the break, until it is let go.
        EXPECT_EQ(keys.Take({KEY_C, true}), KeyMeaning::Break) << layout;
        keys.Take({KEY_C, false});
        keys.Take({KEY_LEFTCTRL, false});
        EXPECT_EQ(keys.Take({KEY_C, true}), KeyMeaning::Keystroke) << layout;
    }
}

TEST(ConsoleKeys, KeysLetGoOnAnotherConsoleAreUpOnReturn) {
    // Ctrl+Alt+F2, released on the other console: back on the program's, C alone is a key.
    ConsoleKeys keys(Layout("us"), SwitchKeys::Switch);
    ASSERT_TRUE(keys.HasKeymap());
    PressWith(keys, {KEY_LEFTCTRL, KEY_LEFTALT}, KEY_F2);
    ASSERT_EQ(keys.SwitchTo(), 2u);
    keys.ReleaseAll();
    EXPECT_EQ(keys.Take({KEY_C, true}), KeyMeaning::Keystroke);
    keys.Take({KEY_C, false});
    // Its state goes on: Ctrl pressed again makes C the break.
    EXPECT_EQ(PressWith(keys, {KEY_LEFTCTRL}, KEY_C), KeyMeaning::Break);
}

}  // namespace
