#include "platform/console/keys.h"

#include <algorithm>
#include <span>

namespace {

// Keysyms, as the X protocol numbers them.
constexpr uint32_t KeysymReturn = 0xff0d;
constexpr uint32_t KeysymKeypadEnter = 0xff8d;
constexpr uint32_t KeysymPause = 0xff13;
constexpr uint32_t KeysymBreak = 0xff6b;
constexpr uint32_t KeysymScrollLock = 0xff14;
constexpr uint32_t KeysymModeSwitch = 0xff7e;
constexpr uint32_t KeysymNumLock = 0xff7f;
// Shift_L to Hyper_R: the shifts, controls, Caps and Shift Lock, Meta, Alt, Super and Hyper.
constexpr uint32_t KeysymFirstModifier = 0xffe1;
constexpr uint32_t KeysymLastModifier = 0xffee;
// ISO_Lock to ISO_Level5_Lock: the level and group keys (AltGr is ISO_Level3_Shift) and their
// locks.
constexpr uint32_t KeysymFirstIsoModifier = 0xfe01;
constexpr uint32_t KeysymLastIsoModifier = 0xfe13;

// The browser's names for the same keys: KeyboardEvent.key, and .code for the key's place.
constexpr std::string_view WebModifierKeys[] = {
    "Shift", "Control", "Alt",    "AltGraph",   "Meta",     "OS",      "Super",      "Hyper",
    "Fn",    "FnLock",  "Symbol", "SymbolLock", "CapsLock", "NumLock", "ScrollLock",
};
constexpr std::string_view WebModifierCodes[] = {
    "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft",
    "AltRight",  "MetaLeft",   "MetaRight",   "OSLeft",       "OSRight",
    "Fn",        "FnLock",     "CapsLock",    "NumLock",      "ScrollLock",
};

bool IsModifierKeysym(uint32_t keysym) {
    return (keysym >= KeysymFirstModifier && keysym <= KeysymLastModifier) ||
           (keysym >= KeysymFirstIsoModifier && keysym <= KeysymLastIsoModifier) ||
           keysym == KeysymModeSwitch || keysym == KeysymNumLock || keysym == KeysymScrollLock;
}

bool Listed(std::string_view name, std::span<const std::string_view> list) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Alt and no other modifier: Alt+Enter toggles; Ctrl+Alt+Enter is an ordinary key.
bool AltAlone(KeyModifiers held) {
    return held.alt && !held.ctrl && !held.shift && !held.super;
}

KeyMeaning Meaning(bool modifier, bool enter, bool pause, KeyModifiers held) {
    if (modifier) {
        return KeyMeaning::Nothing;
    }
    if (enter && AltAlone(held)) {
        return KeyMeaning::FullScreen;
    }
    if (pause && held.ctrl) {
        return KeyMeaning::Break;
    }
    return KeyMeaning::Keystroke;
}

}  // namespace

KeyMeaning MeaningOfKeysym(uint32_t keysym, KeyModifiers held) {
    return Meaning(IsModifierKeysym(keysym), keysym == KeysymReturn || keysym == KeysymKeypadEnter,
                   keysym == KeysymPause || keysym == KeysymBreak, held);
}

KeyMeaning MeaningOfWebKey(std::string_view key, std::string_view code, KeyModifiers held) {
    // A layout can put a modifier on any key, and a modifier key can give another name: either
    // name makes it one.
    const bool modifier = Listed(key, WebModifierKeys) || Listed(code, WebModifierCodes);
    // Ctrl+Pause gives the key "Cancel" in some browsers.
    const bool pause = code == "Pause" || key == "Pause" || key == "Cancel";
    return Meaning(modifier, key == "Enter", pause, held);
}
