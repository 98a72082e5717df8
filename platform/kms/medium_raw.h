#pragma once
// Key events out of what a Linux console keyboard in medium-raw mode gives its terminal: a
// byte per event for key codes below 128 (the code, with the top bit set on release) and three
// for the others (0 with the top bit set on release, then the code's upper and lower seven
// bits, each with the top bit set). The codes are the kernel's input key codes, the same as
// evdev's. Pure; the console's keyboard (vt.cpp) hands it every read.
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

struct KeyEvent {
    uint32_t code = 0;
    bool down = false;  // a press, or the key's auto-repeat; otherwise its release
    bool operator==(const KeyEvent&) const = default;
};

// A set of keys by code, up to the kernel's last.
using KeySet = std::bitset<0x300>;

class MediumRawDecoder {
  public:
    // Appends the events `bytes` complete to `out`. An event cut between two reads is kept
    // and completed by the next.
    void Decode(std::span<const uint8_t> bytes, std::vector<KeyEvent>& out);

  private:
    int pending_ = 0;  // bytes still missing from a three-byte event
    bool release_ = false;
    uint32_t high_ = 0;
};
