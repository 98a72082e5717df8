// What a key press does to the window's input, once its meaning is known.
#include <gtest/gtest.h>

#include "platform/window/key_press.h"

namespace {

// Checks TakeKeyPress from two starting points. The first test begins with a clear WindowInput and
// compares what each meaning leaves there, for a first press and for a repeat; the second begins
// with both flags set and expects neither to be cleared. Results travel two ways: the flags
// through the input passed by reference, the full-screen toggle as the return value.
TEST(KeyPress, FillsTheBufferAndTogglesFullScreenOncePerPress) {
    const struct {
        KeyMeaning meaning;
        bool repeat;
        bool keystroke;
        bool ctrlBreak;
        bool toggle;
    } cases[] = {
        {KeyMeaning::Nothing, false, false, false, false},
        {KeyMeaning::Nothing, true, false, false, false},
        {KeyMeaning::Keystroke, false, true, false, false},
        {KeyMeaning::Keystroke, true, true, false, false},  // a held key still means itself
        {KeyMeaning::Break, false, true, true, false},
        {KeyMeaning::Break, true, true, true, false},
        {KeyMeaning::FullScreen, false, false, false, true},
        {KeyMeaning::FullScreen, true, false, false, false},  // Alt+Enter held toggles once
    };
    for (const auto& c : cases) {
        WindowInput input;
        const bool toggle = TakeKeyPress(c.meaning, c.repeat, input);
        const auto what = ::testing::Message()
                          << "meaning " << static_cast<int>(c.meaning) << ", repeat " << c.repeat;
        EXPECT_EQ(input.keystroke, c.keystroke) << what;
        EXPECT_EQ(input.ctrlBreak, c.ctrlBreak) << what;
        EXPECT_EQ(toggle, c.toggle) << what;
    }
}

TEST(KeyPress, NeverTakesBackWhatTheInputHolds) {
    for (const KeyMeaning meaning :
         {KeyMeaning::Nothing, KeyMeaning::Keystroke, KeyMeaning::FullScreen, KeyMeaning::Break}) {
        // Both flags start true, so code that assigned false for a key without meaning would fail
        // here, although it passes the table above, where each input starts clear.
        WindowInput input{true, true};
        static_cast<void>(TakeKeyPress(meaning, false, input));
        EXPECT_TRUE(input.keystroke && input.ctrlBreak) << static_cast<int>(meaning);
    }
}

}  // namespace
