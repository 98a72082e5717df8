#pragma once
// The text of a keymap the compositor hands over as a descriptor and a size. The seat
// (seat.cpp) reads each keymap event's descriptor with it before compiling the keymap; the
// caller still owns and closes the descriptor.
//
// The descriptor may be shorter than the size it comes with, or no file at all: the text is
// read, never mapped, so that no part past the file's end is ever touched. Empty when nothing
// can be read or the keymap is larger than any real one.
#include <cstdint>
#include <string>

// The largest keymap taken: real ones are tens of kilobytes.
constexpr uint32_t MaxKeymapBytes = 16u << 20;

// At most `size` bytes of the regular file `fd` from its start, up to the first NUL.
std::string ReadKeymapText(int fd, uint32_t size);
