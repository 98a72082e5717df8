/*
 * Turns raw evdev key events into keystrokes, breaks and console switches. Take records a press in
 * held_ and the xkb state before reading its meaning, so modifiers pressed earlier apply to the
 * key that follows. If no keymap compiles, state_ stays null and the same questions are answered
 * from key codes and held_ instead. held_ and the xkb state must change together, or a modifier
 * would stay stuck in one of them.
 */
#include "platform/kms/console_keys.h"

#include <linux/input-event-codes.h>

#include <iterator>

#include "platform/window/xkb_key.h"

namespace {

// xkbcommon numbers keys as X does: the kernel's code plus 8.
constexpr uint32_t XkbOffset = 8;

// The result points into `name`, so it lasts only as long as that string does.
const char* NameOrDefault(const std::string& name) {
    return name.empty() ? nullptr : name.c_str();
}

// Keysyms in this range equal their Latin-1 code points; Cyrillic and Greek letters lie above it,
// such as 0x6d3 for Cyrillic es.
bool IsLatin1(xkb_keysym_t keysym) {
    return keysym >= 0x20 && keysym <= 0xff;
}

// The console keys of a standard keyboard, Ctrl+Alt+F1 to F12, for consoles 1 to 12.
constexpr uint32_t FunctionKeys[] = {KEY_F1, KEY_F2, KEY_F3, KEY_F4,  KEY_F5,  KEY_F6,
                                     KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12};
constexpr uint32_t Consoles = std::size(FunctionKeys);

}  // namespace

ConsoleKeys::ConsoleKeys(const KeyboardNames& names, SwitchKeys switchKeys)
    : switchKeys_(switchKeys) {
    // Each step needs the one before it; a failure leaves the later pointers null, which the unref
    // calls in the destructor accept.
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context_ == nullptr) {
        return;
    }
    const xkb_rule_names rules{nullptr, NameOrDefault(names.model), NameOrDefault(names.layout),
                               NameOrDefault(names.variant), NameOrDefault(names.options)};
    keymap_ = xkb_keymap_new_from_names(context_, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap_ != nullptr) {
        state_ = xkb_state_new(keymap_);
    }
}

ConsoleKeys::~ConsoleKeys() {
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
}

KeyMeaning ConsoleKeys::Take(KeyEvent event) {
    repeated_ = false;
    switchTo_ = 0;
    // A code beyond the set cannot be tracked, so its auto-repeats look like new presses and it
    // never reaches the keymap.
    if (event.code >= held_.size()) {
        return event.down ? KeyMeaning::Keystroke : KeyMeaning::Nothing;
    }
    if (heldAtStart_[event.code]) {
        if (event.down) {
            repeated_ = true;
            return KeyMeaning::Nothing;  // its auto-repeat
        }
        // The release goes on through the normal path, so that a modifier held since the start is
        // lifted in the xkb state too.
        heldAtStart_[event.code] = false;  // its release, as any key's
    }
    // Must be read before held_ takes the new value.
    const bool repeat = event.down && held_[event.code];
    repeated_ = repeat;
    held_[event.code] = event.down;
    // xkbcommon pairs each press with a release: feeding it auto-repeats would leave a modifier
    // down after its single release.
    if (state_ != nullptr && !repeat) {
        xkb_state_update_key(state_, event.code + XkbOffset,
                             event.down ? XKB_KEY_DOWN : XKB_KEY_UP);
    }
    if (!event.down) {
        return KeyMeaning::Nothing;
    }
    if (const uint32_t console = ConsoleAsked(event.code); console != 0) {
        switchTo_ = repeat ? 0 : console;
        return KeyMeaning::Nothing;
    }
    return state_ != nullptr ? MeaningWithKeymap(event.code) : MeaningByCode(event.code);
}

void ConsoleKeys::ReleaseAll() {
    // Sending releases rather than building a new state keeps locks set earlier, such as Caps
    // Lock.
    for (uint32_t code = 0; code < held_.size(); ++code) {
        if (held_[code] && state_ != nullptr) {
            xkb_state_update_key(state_, code + XkbOffset, XKB_KEY_UP);
        }
    }
    held_.reset();
    heldAtStart_.reset();
}

void ConsoleKeys::TakeHeldAtStart(const KeySet& keys) {
    for (uint32_t code = 0; code < keys.size(); ++code) {
        // A key already in held_ has had its press, and a second one would need a second release.
        if (keys[code] && !held_[code] && state_ != nullptr) {
            xkb_state_update_key(state_, code + XkbOffset, XKB_KEY_DOWN);
        }
    }
    held_ |= keys;
    heldAtStart_ |= keys;
}

uint32_t ConsoleKeys::ConsoleAsked(uint32_t code) const {
    if (switchKeys_ != SwitchKeys::Switch) {
        return 0;
    }
    if (state_ != nullptr) {
        const xkb_keysym_t keysym = xkb_state_key_get_one_sym(state_, code + XkbOffset);
        const bool asks = keysym >= XKB_KEY_XF86Switch_VT_1 && keysym <= XKB_KEY_XF86Switch_VT_12;
        // The twelve keysyms are consecutive, so XF86Switch_VT_3 gives 2 + 1 = 3.
        return asks ? keysym - XKB_KEY_XF86Switch_VT_1 + 1 : 0;
    }
    const bool ctrl = held_[KEY_LEFTCTRL] || held_[KEY_RIGHTCTRL];
    const bool alt = held_[KEY_LEFTALT] || held_[KEY_RIGHTALT];
    // Without both modifiers the loop never runs. The table is searched because KEY_F11 does not
    // follow KEY_F10; F3 matches at index 2 and gives 3.
    for (uint32_t console = 1; ctrl && alt && console <= Consoles; ++console) {
        if (FunctionKeys[console - 1] == code) {
            return console;
        }
    }
    return 0;
}

// The key that gives C in the layout in use; where that layout gives no Latin letter there
// (Cyrillic, Greek), the key that gives C in another layout of the keymap, as the console's
// own keymap makes Ctrl with that key the interrupt.
bool ConsoleKeys::GivesC(uint32_t code) const {
    const xkb_keycode_t key = code + XkbOffset;
    const xkb_layout_index_t current = xkb_state_key_get_layout(state_, key);
    if (current == XKB_LAYOUT_INVALID) {
        return false;
    }
    // Level 0 in lower case, so Shift and Caps Lock do not matter.
    const auto first = [this, key](xkb_layout_index_t layout) {
        const xkb_keysym_t* syms = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(keymap_, key, layout, 0, &syms);
        return count > 0 ? xkb_keysym_to_lower(syms[0]) : xkb_keysym_t{XKB_KEY_NoSymbol};
    };
    const xkb_keysym_t own = first(current);
    // A Latin symbol settles it: a Dvorak key giving j is no break, even if another layout has c
    // there.
    if (own == XKB_KEY_c || IsLatin1(own)) {
        return own == XKB_KEY_c;
    }
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, key);
    // With Russian and US layouts, the key giving Cyrillic es finds c in the US one.
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        if (first(layout) == XKB_KEY_c) {
            return true;
        }
    }
    return false;
}

KeyMeaning ConsoleKeys::MeaningWithKeymap(uint32_t code) const {
    // The call returns -1 for a modifier the keymap lacks, hence the comparison with 0.
    const bool ctrl =
        xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
    if (ctrl && GivesC(code)) {
        return KeyMeaning::Break;
    }
    return MeaningOfXkbKey(state_, code + XkbOffset);
}

KeyMeaning ConsoleKeys::MeaningByCode(uint32_t code) const {
    const bool ctrl = held_[KEY_LEFTCTRL] || held_[KEY_RIGHTCTRL];
    const bool alt = held_[KEY_LEFTALT] || held_[KEY_RIGHTALT];
    const bool shift = held_[KEY_LEFTSHIFT] || held_[KEY_RIGHTSHIFT];
    const bool super = held_[KEY_LEFTMETA] || held_[KEY_RIGHTMETA];
    if (ctrl && (code == KEY_C || code == KEY_PAUSE)) {
        return KeyMeaning::Break;
    }
    // Unlike the break, which allows further modifiers, this needs Alt alone.
    if (alt && !ctrl && !shift && !super && (code == KEY_ENTER || code == KEY_KPENTER)) {
        return KeyMeaning::FullScreen;
    }
    return MeaningOfEvdevKey(code);
}
