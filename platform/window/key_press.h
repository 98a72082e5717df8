#pragma once
// What one key press does in a window, once the key rule (platform/console/keys.h) has given
// its meaning: every window system's keyboard hands each press to it and switches full screen
// when it answers so. Pure.
#include "platform/console/keys.h"
#include "platform/window/window.h"

// Adds the press's part of the keyboard buffer to `input` (a keystroke, and for Ctrl+Pause the
// break flag as well) and never clears what `input` holds. True when the window is to switch
// full screen: Alt+Enter, once per press, so that its auto-repeat (`repeat`: the press is a
// held key's repeat) toggles nothing. Any other repeat means what its first press meant.
[[nodiscard]] bool TakeKeyPress(KeyMeaning meaning, bool repeat, WindowInput& input);
