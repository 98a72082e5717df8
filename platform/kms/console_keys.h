#pragma once
// The console keyboard's key events in the keyboard buffer's terms: the rule every window
// follows (keys.h, through the keymap as xkbcommon compiles it); Ctrl+C, which on the
// console's own keyboard is the break, as the terminal's interrupt key is anywhere else; and
// the keys that switch consoles (Ctrl+Alt+F1 to F12), which are the console's, not the
// program's, as a desktop's own keys are. The console's display (kms_window.cpp) makes one
// once the picture is up and hands it every event. Needs no display.
#include <xkbcommon/xkbcommon.h>

#include "platform/console/keys.h"
#include "platform/kms/keyboard_names.h"
#include "platform/kms/medium_raw.h"

// Whether the keys that switch consoles do: on the program's own console, where it reads the
// keyboard in place of the console; off one, the picture stays whichever console is in front,
// and they are keys like any other.
enum class SwitchKeys { Switch, AnyKey };

class ConsoleKeys {
  public:
    // Compiles the keymap `names` give (an empty name: xkbcommon's default) from
    // xkeyboard-config's layouts. Where none can be compiled (no layouts installed), keys go
    // by their codes: the standard keyboard's modifiers and locks, Ctrl, Alt, C, Enter, Pause
    // and F1 to F12 where a standard keyboard has them.
    ConsoleKeys(const KeyboardNames& names, SwitchKeys switchKeys);
    ~ConsoleKeys();
    ConsoleKeys(const ConsoleKeys&) = delete;
    ConsoleKeys& operator=(const ConsoleKeys&) = delete;

    bool HasKeymap() const { return state_ != nullptr; }

    // What `event` means: a press or its auto-repeat by the rule (an auto-repeat leaves the
    // modifiers as they are), and Ctrl with the key that gives C is a break; a release is
    // Nothing, and so is a key that switches consoles. Keys held before the first event are
    // taken as up, unless TakeHeldAtStart says otherwise.
    KeyMeaning Take(KeyEvent event);
    // Whether the last event Take had was a held key's auto-repeat.
    bool Repeated() const { return repeated_; }
    // The console the last event asks to be shown (1 to 12: the keymap's XF86Switch_VT_N,
    // Ctrl+Alt+FN in the standard ones), on its press and not its auto-repeat; 0 for none.
    uint32_t SwitchTo() const { return switchTo_; }

    // Takes every key as let go: after a switch to another console, which had their releases.
    void ReleaseAll();
    // The keys held down as the program took the keyboard: as a window's keys held when it
    // gains the focus, neither their auto-repeats nor their releases are keystrokes, and a
    // modifier among them counts as held. Before the first event.
    void TakeHeldAtStart(const KeySet& keys);

  private:
    KeyMeaning MeaningWithKeymap(uint32_t code) const;
    KeyMeaning MeaningByCode(uint32_t code) const;
    bool GivesC(uint32_t code) const;
    uint32_t ConsoleAsked(uint32_t code) const;

    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    KeySet held_;
    KeySet heldAtStart_;  // held since before the first event, and not let go yet
    bool repeated_ = false;
    SwitchKeys switchKeys_;
    uint32_t switchTo_ = 0;
};
