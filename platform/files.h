#pragma once
// File services and the I/O error stop. The program creates its text file with Rewrite and
// closes it with Close; a non-zero result goes to RunError, which never returns.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

struct TextFile {
    std::string name;
    int fd = -1;
};

// Error codes reported by Rewrite, Close and RunError.
enum IoCode : uint16_t {
    IoOk = 0,
    IoPathNotFound = 3,
    IoTooManyFiles = 4,
    IoAccessDenied = 5,
    IoWriteProtected = 150,
    IoDriveNotReady = 152,
    IoWriteFault = 160,
    IoGeneralFailure = 162,
};

void Assign(TextFile& file, std::string_view name);

// Creates the file, or truncates an existing one, for writing. Refuses a symbolic link.
uint16_t Rewrite(TextFile& file);

uint16_t Close(TextFile& file);

uint16_t IoCodeFromErrno(int err);

// "Runtime error CCC at SSSS:OOOO." CR LF.
std::string FormatRunError(uint16_t code, uint32_t location);

// Writes the report for `code` on standard output, located at the statement that called
// RunError, and exits with `code`.
[[noreturn]] void RunError(uint16_t code);

// True when `stream` writes to a terminal. For tools that show progress or flush per line
// there.
bool IsTerminal(std::FILE* stream);
