// The I/O error stop and its report, shared by the real file service (files.cpp) and
// the scripted one the shutdown tests link.
#include "platform/files/files.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "platform/console/terminal_restore.h"
#include "platform/files/load_bias.h"
#include "platform/output/write_all.h"

std::string FormatRunError(uint16_t code, uint32_t location) {
    // By hand rather than by printf, whose formatting would be a tenth of the web page's code.
    std::string digits = std::to_string(code);
    if (digits.size() < 3) {
        digits.insert(0, 3 - digits.size(), '0');
    }
    std::string hex(9, ':');
    for (int k = 0; k < 8; ++k) {
        hex[k < 4 ? k : k + 1] = "0123456789ABCDEF"[location >> (28 - 4 * k) & 0xFu];
    }
    return "Runtime error " + digits + " at " + hex + ".\r\n";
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
