#pragma once
// The keyboards' event devices (/dev/input/event*), for a program that shows the picture on
// the console's screen but was started on no virtual console (over ssh, on a serial line):
// each device with the keys of a keyboard, grabbed, so that the console in front gets none of
// the keys while the program runs. Only where the user may read them: root, or the `input`
// group. The console's display (kms_window.cpp) opens them when it finds no console of its own
// and closes them at the end; the system lets go of them with the process however it ends. On
// its own console it asks them only which keys are held as it starts.
#include <span>
#include <vector>

#include "platform/kms/medium_raw.h"

// Opens and grabs every keyboard the user may read, up to `most`. False when there is none.
bool OpenEvdevKeyboards(size_t most);

// Their descriptors, to wait on.
std::span<const int> EvdevDescriptors();

// Appends the key events the keyboards have given since the last read: presses, auto-repeats
// (as presses) and releases. A keyboard that is gone (unplugged) is closed and left out from
// then on.
void ReadEvdevKeys(std::vector<KeyEvent>& out);

void CloseEvdevKeyboards();

// The keys held down now: on the keyboards open here, or with none open (on the program's own
// console), on every keyboard the user may read; none where it may read none. The console's
// display asks once, as it makes the keymap.
KeySet KeysHeldNow();
