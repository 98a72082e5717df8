#pragma once
// SDL's key events in the keyboard rule's terms (platform/console/keys.h), for the SDL video
// drivers that pass the program no key events of the window system's own (KMSDRM; on X11 the
// rule reads X's own key presses, key_input.h). Pure: SDL's key codes, no SDL call.
//
// The rule names keys by keysym, and only a few keysyms matter to it: the modifiers and locks,
// Return and Enter, Pause. Those of SDL's keys get their keysym; every other key is NoSymbol,
// which the rule counts as an ordinary key. SDL names a key twice, by the symbol the layout
// gives it (its key code) and by its place (its scan code): a layout can put a modifier on
// another key, so the symbol decides when it is one of the rule's, otherwise the place does
// (a letter the layout put on the Shift key is still Shift). Return and Enter count by symbol
// alone.
#include <SDL_keyboard.h>

#include <cstdint>

#include "platform/console/keys.h"

// The keysym the rule takes for SDL's key `keycode` at `scancode`.
uint32_t KeysymOfSdlKey(SDL_Keycode keycode, SDL_Scancode scancode);

// The modifiers SDL held with a key (its SDL_Keymod bits).
KeyModifiers ModifiersOfSdl(uint16_t mod);
