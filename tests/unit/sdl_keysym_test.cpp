// SDL's key events in the keyboard rule's terms, on the SDL drivers without X's own keys.
#include <gtest/gtest.h>

#include "platform/console/keys.h"
#include "platform/sdl/sdl_keysym.h"

namespace {

// Each row goes through the two SDL converters and then MeaningOfKeysym, so the translation and
// the rule are tested together, and a mismatch can come from either.
TEST(SdlKeys, MeanWhatTheKeyboardRuleSays) {
    // Neighbouring rows differ in few inputs, to show what decides. Return becomes FullScreen with
    // either Alt, whatever Num Lock and Caps Lock say, but an added Ctrl, Shift or Super turns it
    // back into a Keystroke. Pause becomes Break with either Ctrl.
    const struct {
        const char* name;
        // What the layout makes of the key: SDLK_LCTRL means Nothing even on the Caps Lock place.
        SDL_Keycode keycode;
        // The physical place of the key, which can decide against the keycode or without it:
        // SDLK_a on the Left Shift place means Nothing, and SDLK_UNKNOWN on the Pause place with
        // Ctrl still means Break.
        SDL_Scancode scancode;
        // Bits for the modifiers in force, with left and right apart. A modifier key's own press
        // need not show here: Left Shift comes with KMOD_NONE and means Nothing all the same.
        uint16_t mod;
        KeyMeaning meaning;
    } cases[] = {
        {"a", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, KeyMeaning::Keystroke},
        {"Ctrl+C is an ordinary key", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, KeyMeaning::Keystroke},
        {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, KeyMeaning::Keystroke},
        {"F5", SDLK_F5, SDL_SCANCODE_F5, KMOD_NONE, KeyMeaning::Keystroke},
        {"a key SDL has no name for", SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE,
         KeyMeaning::Keystroke},
        {"Left Shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_NONE, KeyMeaning::Nothing},
        {"Right Shift", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_LSHIFT, KeyMeaning::Nothing},
        {"Left Ctrl", SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_NONE, KeyMeaning::Nothing},
        {"Right Ctrl", SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_NONE, KeyMeaning::Nothing},
        {"Left Alt", SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LCTRL, KeyMeaning::Nothing},
        {"AltGr", SDLK_RALT, SDL_SCANCODE_RALT, KMOD_NONE, KeyMeaning::Nothing},
        {"Left Super", SDLK_LGUI, SDL_SCANCODE_LGUI, KMOD_NONE, KeyMeaning::Nothing},
        {"Right Super", SDLK_RGUI, SDL_SCANCODE_RGUI, KMOD_NONE, KeyMeaning::Nothing},
        {"Mode switch", SDLK_MODE, SDL_SCANCODE_MODE, KMOD_NONE, KeyMeaning::Nothing},
        {"Caps Lock", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_NONE, KeyMeaning::Nothing},
        {"Num Lock", SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NONE, KeyMeaning::Nothing},
        {"Scroll Lock", SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, KMOD_NONE, KeyMeaning::Nothing},
        {"Ctrl where the layout puts it on Caps Lock", SDLK_LCTRL, SDL_SCANCODE_CAPSLOCK, KMOD_NONE,
         KeyMeaning::Nothing},
        {"a letter the layout puts on the Shift key", SDLK_a, SDL_SCANCODE_LSHIFT, KMOD_NONE,
         KeyMeaning::Nothing},
        {"Return", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, KeyMeaning::Keystroke},
        {"Alt+Return", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, KeyMeaning::FullScreen},
        {"Right Alt+Return", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT, KeyMeaning::FullScreen},
        {"Alt+Enter on the keypad", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_LALT,
         KeyMeaning::FullScreen},
        {"Alt+Return with the locks on", SDLK_RETURN, SDL_SCANCODE_RETURN,
         KMOD_LALT | KMOD_NUM | KMOD_CAPS, KeyMeaning::FullScreen},
        {"Ctrl+Alt+Return", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_RCTRL,
         KeyMeaning::Keystroke},
        {"Shift+Alt+Return", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_LSHIFT,
         KeyMeaning::Keystroke},
        {"Super+Alt+Return", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_LGUI,
         KeyMeaning::Keystroke},
        {"Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE, KeyMeaning::Keystroke},
        {"Ctrl+Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_LCTRL, KeyMeaning::Break},
        {"Right Ctrl+Pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_RCTRL, KeyMeaning::Break},
        {"Ctrl+Pause named by its place alone", SDLK_UNKNOWN, SDL_SCANCODE_PAUSE, KMOD_LCTRL,
         KeyMeaning::Break},
    };
    for (const auto& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, so the row's name is needed to tell
        // which one failed.
        EXPECT_EQ(MeaningOfKeysym(KeysymOfSdlKey(c.keycode, c.scancode), ModifiersOfSdl(c.mod)),
                  c.meaning)
            << c.name;
    }
}

}  // namespace
