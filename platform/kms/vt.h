#pragma once
// The Linux console (virtual terminal) the program runs on, taken for the picture: its screen
// in graphics mode (no text, no cursor drawn over the picture), its keyboard in medium-raw
// mode read by the program (every key, as its key code; no line editing, no signals), and
// switches to other consoles done by the program's leave (VT_PROCESS). The console's display
// (kms_window.cpp) takes it after the DRM device is open and gives it back at the end;
// GiveBackVt also runs from the crash handler and the watchdog.
#include <cstdint>
#include <span>

// What a switch to or from another console asks of the program.
enum class VtSwitch {
    None,
    Leave,   // another console is to be shown: let go of the screen, then ReleaseVt
    Return,  // the program's console is shown again: AcquireVt, then take the screen
};

// Takes the console that is the program's controlling terminal. False, with nothing
// changed, when that is no virtual console (a serial line, ssh, none): the program then
// reads no keys of its own. `active` tells whether it is the console on the screen now.
bool TakeVt(bool& active);

// The descriptors to wait on: the console's keys and its switch requests.
int VtKeyDescriptor();
int VtSwitchDescriptor();

// Reads what the keyboard gave into `bytes`; the count read, 0 when nothing waits.
size_t ReadVtKeys(std::span<uint8_t> bytes);

// The next switch request, or None.
VtSwitch NextVtSwitch();
// Answers a Leave (the switch goes ahead) and a Return.
void ReleaseVt();
void AcquireVt();

// Asks for console `console` (1 and up) to be shown, as the console's own switch keys do while
// the program reads the keyboard: a Leave follows, unless that console is the program's.
void ActivateVt(uint32_t console);

// Puts back every mode TakeVt changed, as they were, and throws away what the keyboard gave
// the program; a switch to another console that was waiting for the program's leave goes
// ahead. Does nothing unless taken. Async-signal-safe.
void GiveBackVt();
