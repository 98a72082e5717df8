#pragma once
// The parts of X's raw key presses that need no display, for the window's key input
// (platform/sdl/key_input.cpp): which bits of a key event's state are the rule's modifiers,
// and which presses are a held key's auto-repeat. Pure: X's numbers, no X call.
#include <bitset>
#include <cstdint>
#include <span>

#include "platform/console/keys.h"

// The bits of a key event's state (Shift, Lock, Control, Mod1 to Mod5, in that order) that
// carry the modifiers the keyboard rule asks about.
struct ModifierBits {
    // X's own Shift and Control, and where the usual modifier map puts Alt and Super.
    uint32_t shift = 1u << 0;
    uint32_t ctrl = 1u << 2;
    uint32_t alt = 1u << 3;
    uint32_t super = 1u << 6;

    KeyModifiers Held(uint32_t state) const;
};

// The bits of the server's modifier map: `keysyms` holds, for each of the eight modifiers in
// order, `perModifier` keysyms (each the first-level symbol of a key on that modifier, or 0).
// Alt is the modifier of the keys Alt_L and Alt_R, Super that of Super_L and Super_R: any of
// them that no modifier holds comes out as 0, no bit.
ModifierBits ModifierBitsOf(std::span<const uint32_t> keysyms, int perModifier);

// A held key's auto-repeat told from a new press, in the order the server sends the key
// events, whichever way it repeats: more presses with no release between (detectable
// auto-repeat, which SDL asks for), or a release and a press with the same time.
class KeyRepeats {
  public:
    // Key `keycode` went down at `time` (the server's milliseconds): true when it is a repeat.
    bool Press(uint8_t keycode, uint32_t time);
    void Release(uint8_t keycode, uint32_t time);
    // The keys that are down now, as a KeymapNotify event gives them when the window gets the
    // focus back (bit k % 8 of byte k / 8 for key k): a release that went to another window
    // does not leave its key down.
    void KeysDown(std::span<const uint8_t, 32> keys);

  private:
    std::bitset<256> down_;
    bool released_ = false;  // the last key event was a release, of this key at this time
    uint8_t releasedKey_ = 0;
    uint32_t releasedTime_ = 0;
};
