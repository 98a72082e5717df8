#pragma once
// Which key presses are keystrokes where xkbcommon maps the keys (Wayland, X11 through
// xkbcommon-x11, the console's evdev keys): the keyboard buffer's rule (keys.h) on the key as
// the keymap gives it. Needs no display; a window system's keyboard asks it for each key press,
// with its xkb state updated by every change of the modifiers before (depressed, latched and
// locked alike: a latched Ctrl counts as held).
#include <xkbcommon/xkbcommon.h>

#include <cstdint>

#include "platform/console/keys.h"

// The key by the keysym of its first level in the layout the state is on, with Shift, Ctrl,
// Alt and Super as the state holds them (latched and locked ones included). `key` is an xkb key
// code (the evdev code + 8).
KeyMeaning MeaningOfXkbKey(xkb_state* state, xkb_keycode_t key);

// A key pressed while no keymap could be had: every key but the evdev codes of the modifier
// and lock keys of a standard keyboard is a keystroke.
KeyMeaning MeaningOfEvdevKey(uint32_t code);
