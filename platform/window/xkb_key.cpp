/*
 * Judges a key press by two keysyms under the same held modifiers: the one it gives with them
 * applied, which can only rule the press out, and its first-level one, which otherwise decides.
 * Without a keymap, the evdev code alone is looked up in a fixed list.
 */
#include "platform/window/xkb_key.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>

namespace {

bool Held(xkb_state* state, const char* name) {
    // The call answers -1 for a modifier the keymap does not have, which must not count as held.
    return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
}

constexpr std::array<uint32_t, 11> ModifierCodes = {
    KEY_LEFTCTRL, KEY_RIGHTCTRL, KEY_LEFTSHIFT, KEY_RIGHTSHIFT, KEY_LEFTALT,    KEY_RIGHTALT,
    KEY_LEFTMETA, KEY_RIGHTMETA, KEY_CAPSLOCK,  KEY_NUMLOCK,    KEY_SCROLLLOCK,
};

}  // namespace

KeyMeaning MeaningOfXkbKey(xkb_state* state, xkb_keycode_t key) {
    xkb_keymap* keymap = xkb_state_get_keymap(state);
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state, key);
    const xkb_keysym_t* syms = nullptr;
    const int count = layout == XKB_LAYOUT_INVALID
                          ? 0
                          : xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms);
    // A key without a layout or a first-level keysym goes on as NoSymbol; of several keysyms the
    // first counts.
    const uint32_t keysym = count > 0 ? syms[0] : XKB_KEY_NoSymbol;
    KeyModifiers held;
    held.shift = Held(state, XKB_MOD_NAME_SHIFT);
    held.ctrl = Held(state, XKB_MOD_NAME_CTRL);
    held.alt = Held(state, XKB_MOD_NAME_ALT);
    held.super = Held(state, XKB_MOD_NAME_LOGO);
    // What the key gives with the modifiers held: a layout switch (Super+Space where the
    // layouts switch so) is a modifier's work whatever the key gives alone.
    const xkb_keysym_t now = xkb_state_key_get_one_sym(state, key);
    // NoSymbol here means no keysym or more than one, and leaves the decision to the first level.
    if (now != XKB_KEY_NoSymbol && MeaningOfKeysym(now, held) == KeyMeaning::Nothing) {
        return KeyMeaning::Nothing;
    }
    return MeaningOfKeysym(keysym, held);
}

KeyMeaning MeaningOfEvdevKey(uint32_t code) {
    const bool modifier =
        std::find(ModifierCodes.begin(), ModifierCodes.end(), code) != ModifierCodes.end();
    return modifier ? KeyMeaning::Nothing : KeyMeaning::Keystroke;
}
