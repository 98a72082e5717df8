#pragma once
// The console keyboard's key events in the keyboard buffer's terms: the rule every window
// follows (keys.h, through the keymap as xkbcommon compiles it), and Ctrl+C, which on the
// console's own keyboard is the break, as the terminal's interrupt key is anywhere else. The
// console's keyboard (vt.cpp) makes one as it takes the keyboard and hands it every event.
// Needs no display.
#include <xkbcommon/xkbcommon.h>

#include <bitset>

#include "platform/console/keys.h"
#include "platform/kms/keyboard_names.h"
#include "platform/kms/medium_raw.h"

class ConsoleKeys {
  public:
    // Compiles the keymap `names` give (an empty name: xkbcommon's default) from
    // xkeyboard-config's layouts. Where none can be compiled (no layouts installed), keys go
    // by their codes: the standard keyboard's modifiers and locks, Ctrl, Alt, C, Enter and
    // Pause where a standard keyboard has them.
    explicit ConsoleKeys(const KeyboardNames& names);
    ~ConsoleKeys();
    ConsoleKeys(const ConsoleKeys&) = delete;
    ConsoleKeys& operator=(const ConsoleKeys&) = delete;

    bool HasKeymap() const { return state_ != nullptr; }

    // What `event` means: a press or its auto-repeat by the rule (an auto-repeat leaves the
    // modifiers as they are), and Ctrl with the key that gives C is a break; a release is
    // Nothing. Keys held before the first event are taken as up.
    KeyMeaning Take(KeyEvent event);
    // Whether the last event Take had was a held key's auto-repeat.
    bool Repeated() const { return repeated_; }

  private:
    KeyMeaning MeaningWithKeymap(uint32_t code) const;
    KeyMeaning MeaningByCode(uint32_t code) const;
    bool GivesC(uint32_t code) const;

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    std::bitset<0x300> held_;  // by key code, up to the kernel's last
    bool repeated_ = false;
};
