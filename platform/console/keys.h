#pragma once
// The rule of the keyboard buffer: which key presses are keystrokes. Every window and the web
// page ask it; a key is named by its keysym (X11 and xkbcommon share the values) or, in the
// page, by the browser's names for it. Pure.
//
// A press of Shift, Ctrl, Alt (AltGr too), Super, Hyper, Meta, a level or group key or a lock
// key puts nothing in the buffer. Alt+Enter toggles full screen and is no keystroke either.
// Ctrl+Pause is Ctrl-Break: a keystroke that also sets the break flag. Every other key is a
// keystroke, whatever the modifiers held with it.
#include <cstdint>
#include <string_view>

enum class KeyMeaning {
    Nothing,     // a modifier or lock key on its own
    Keystroke,   // any other key
    Break,       // Ctrl+Pause: a keystroke and the break flag
    FullScreen,  // Alt+Enter: toggles full screen, no keystroke
};

// The modifiers held when the key went down.
struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool super = false;
};

// A key by the keysym of its first level (the symbol it gives with no modifier held); a key
// whose symbol depends on the level (Pause and Break on one key) may be given by either.
KeyMeaning MeaningOfKeysym(uint32_t keysym, KeyModifiers held);

// A key by the browser's KeyboardEvent.key and KeyboardEvent.code.
KeyMeaning MeaningOfWebKey(std::string_view key, std::string_view code, KeyModifiers held);
