#pragma once
// Which of the server's key presses are new, for the X11 keyboard (keyboard.cpp): a held
// key's auto-repeat told from a new press, and the keys that were already held when the window
// got the focus. Pure: X's key codes and times, no X call.
#include <array>
#include <cstdint>
#include <span>

enum class KeyPressKind {
    New,         // a key going down
    Repeat,      // the auto-repeat of a key whose press the window saw
    HeldBefore,  // the auto-repeat of a key held down before the window had the focus
};

// Told in the order the server sends the key events, whichever way it repeats: more presses
// with no release between (detectable auto-repeat, which the keyboard asks for), or a release
// and a press with the same time.
class KeyRepeats {
  public:
    // Key `keycode` went down at `time` (the server's milliseconds).
    KeyPressKind Press(uint8_t keycode, uint32_t time);
    void Release(uint8_t keycode, uint32_t time);
    // The keys that are down now, as a KeymapNotify event gives them when the window gets the
    // focus (bit k % 8 of byte k / 8 for key k): a release that went to another window does not
    // leave its key down, and a key held since before is no new press.
    void KeysDown(std::span<const uint8_t, 32> keys);

  private:
    enum class Key : uint8_t { Up, Pressed, HeldBefore };
    std::array<Key, 256> keys_{};
    bool released_ = false;  // the last key event was a release, of this key at this time
    uint8_t releasedKey_ = 0;
    uint32_t releasedTime_ = 0;
    Key releasedWas_ = Key::Up;  // what the key released then had been
};
