#pragma once
// Where the program's code is loaded, for the location in the I/O error report (run_error.cpp).
// One implementation per platform, chosen at link time: glibc's loader (load_bias.cpp) and the
// web page's (web/load_bias.cpp).
#include <cstdint>

// The address the code at `code` is loaded at: what addresses in the program file are
// relative to. 0 where the addresses are already the program file's own.
uintptr_t LoadBias(const void* code);
