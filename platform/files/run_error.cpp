// The I/O error stop and its report, shared by the real file service (files.cpp) and
// the scripted one the shutdown tests link.
#include "platform/files/files.h"

#include <unistd.h>

#include <cstdio>

#include "platform/console/console.h"
#include "platform/console/terminal_restore.h"
#include "platform/files/load_bias.h"
#include "platform/output/write_all.h"

std::string FormatRunError(uint16_t code, uint32_t location) {
    char text[48];
    const int length =
        std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.\r\n", unsigned{code},
                      unsigned{location >> 16}, unsigned{location & 0xFFFFu});
    return std::string(text, static_cast<size_t>(length));
}

// Not inlined, so that the return address is in the statement that called it. One byte back
// from the return address is inside that call instruction, even when the call is the last
// instruction of its function.
[[noreturn]] [[gnu::noinline]] void RunError(uint16_t code) {
    const auto* returnAddress = static_cast<const char*>(__builtin_return_address(0)) - 1;
    const uintptr_t address = reinterpret_cast<uintptr_t>(returnAddress);
    const auto location = static_cast<uint32_t>(address - LoadBias(returnAddress));

    // The status is the code from here on, however the process ends: the report can wait for
    // standard output's reader, and a break or a quit request may come meanwhile.
    ConsoleFail(code);
    // The console's keyboard and text come back before the report, which may go there.
    RestoreTerminal();
    // Whatever the program had buffered comes first; then the report goes straight to the
    // descriptor.
    std::fflush(nullptr);
    const std::string report = FormatRunError(code, location);
    // A standard output whose reader has gone, or a file past the size limit, loses the
    // report, but the exit status still carries the code: no signal ends the process first.
    WriteAll(STDOUT_FILENO, report);
    // The stop is immediate: no exit handlers or static destructors run while the graphics
    // screen is still open, and the system closes it with the process.
    _exit(code);
}
