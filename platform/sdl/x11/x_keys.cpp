/*
 * Works out from plain numbers which state bits mean Alt and Super, and whether a key press is new
 * or a repeat. KeyRepeats depends on being told of presses and releases in the order they came,
 * since it compares each press with the event just before it.
 */
#include "platform/sdl/x11/x_keys.h"

#include <X11/keysym.h>

namespace {

constexpr int ModifierCount = 8;

// The state bits of the modifiers that hold a key whose symbol is `first` or `second`.
uint32_t BitsOfKeys(std::span<const uint32_t> keysyms, int perModifier, uint32_t first,
                    uint32_t second) {
    uint32_t bits = 0;
    for (int modifier = 0; modifier < ModifierCount; ++modifier) {
        for (int k = 0; k < perModifier; ++k) {
            // One row of perModifier entries for each modifier: with 4 a row, index 13 is modifier
            // 3, whose bit is 8.
            const size_t at = static_cast<size_t>(modifier * perModifier + k);
            if (at < keysyms.size() && (keysyms[at] == first || keysyms[at] == second)) {
                bits |= 1u << modifier;
            }
        }
    }
    return bits;
}

}  // namespace

KeyModifiers ModifierBits::Held(uint32_t state) const {
    KeyModifiers held;
    held.shift = (state & shift) != 0;
    held.ctrl = (state & ctrl) != 0;
    held.alt = (state & alt) != 0;
    held.super = (state & super) != 0;
    return held;
}

ModifierBits ModifierBitsOf(std::span<const uint32_t> keysyms, int perModifier) {
    // Shift and Control keep their fixed bits; Alt and Super lose their defaults even when nothing
    // is found.
    ModifierBits bits;
    bits.alt = BitsOfKeys(keysyms, perModifier, XK_Alt_L, XK_Alt_R);
    bits.super = BitsOfKeys(keysyms, perModifier, XK_Super_L, XK_Super_R);
    return bits;
}

bool KeyRepeats::Press(uint8_t keycode, uint32_t time) {
    // A release at 5000 followed by a press of that key at 5000 is a repeat; a press at 5030 is
    // new.
    const bool repeat =
        down_[keycode] || (released_ && releasedKey_ == keycode && releasedTime_ == time);
    down_[keycode] = true;
    released_ = false;
    return repeat;
}

void KeyRepeats::Release(uint8_t keycode, uint32_t time) {
    down_[keycode] = false;
    released_ = true;
    releasedKey_ = keycode;
    releasedTime_ = time;
}

void KeyRepeats::KeysDown(std::span<const uint8_t, 32> keys) {
    for (size_t k = 0; k < down_.size(); ++k) {
        down_[k] = (keys[k / 8] >> (k % 8)) & 1;
    }
    // A release from before this snapshot must not make the next press look like a repeat.
    released_ = false;
}
