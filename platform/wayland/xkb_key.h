#pragma once
// Which Wayland key presses are keystrokes: the keyboard buffer's rule (keys.h) on the key as
// xkbcommon maps it. Needs no display; the keyboard (platform/wayland/seat.cpp) asks it for
// each key press, with its xkb state updated by every modifiers event before.
#include <xkbcommon/xkbcommon.h>

#include <cstdint>

#include "platform/console/keys.h"

// The key by the keysym of its first level in the layout the state is on, with Shift, Ctrl,
// Alt and Super as the state holds them. `key` is an xkb key code (the evdev code + 8).
KeyMeaning MeaningOfXkbKey(xkb_state* state, xkb_keycode_t key);

// A key pressed while no keymap could be had: every key but the evdev codes of the modifier
// and lock keys of a standard keyboard is a keystroke.
KeyMeaning MeaningOfEvdevKey(uint32_t code);
