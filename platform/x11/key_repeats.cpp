/*
 * Keeps a state per key code and a memory of the last release, which the next press consults to
 * tell a repeat sent as release and press from a key struck again.
 */
#include "platform/x11/key_repeats.h"

KeyPressKind KeyRepeats::Press(uint8_t keycode, uint32_t time) {
    Key was = keys_[keycode];
    if (was == Key::Up && released_ && releasedKey_ == keycode && releasedTime_ == time) {
        was = releasedWas_;  // a release and a press at once: the server's auto-repeat
    }
    // Cleared by every press, so a release pairs only with the press directly after it.
    released_ = false;
    keys_[keycode] = was == Key::HeldBefore ? Key::HeldBefore : Key::Pressed;
    switch (was) {
        case Key::Pressed:
            return KeyPressKind::Repeat;
        case Key::HeldBefore:
            return KeyPressKind::HeldBefore;
        case Key::Up:
            break;
    }
    return KeyPressKind::New;
}

void KeyRepeats::Release(uint8_t keycode, uint32_t time) {
    releasedWas_ = keys_[keycode];
    keys_[keycode] = Key::Up;
    released_ = true;
    releasedKey_ = keycode;
    releasedTime_ = time;
}

void KeyRepeats::KeysDown(std::span<const uint8_t, 32> keys) {
    for (size_t k = 0; k < keys_.size(); ++k) {
        const bool down = (keys[k / 8] >> (k % 8)) & 1;
        if (!down) {
            keys_[k] = Key::Up;
        } else if (keys_[k] == Key::Up) {
            // A key already Pressed keeps that state, so its next press is still a Repeat.
            keys_[k] = Key::HeldBefore;
        }
    }
    released_ = false;
}
