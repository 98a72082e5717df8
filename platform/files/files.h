#pragma once
// File services and the I/O error stop. The program creates its text file with Rewrite and
// closes it with Close; a non-zero result goes to RunError, which never returns.
//
// Assign, Rewrite and Close have two implementations, chosen at link time: the system's
// descriptors (files.cpp) and a scripted one for the shutdown tests
// (tests/unit/support/scripted_files.cpp). The rest is run_error.cpp, shared by both.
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

// Creates the file, or truncates an existing one, for writing. Refuses (IoAccessDenied, the
// file untouched) a symbolic link and anything that is not a regular file with one link.
uint16_t Rewrite(TextFile& file);

uint16_t Close(TextFile& file);

uint16_t IoCodeFromErrno(int err);

// "Runtime error CCC at SSSS:OOOO." CR LF.
std::string FormatRunError(uint16_t code, uint32_t location);

// Writes the report for `code` on standard output, located at the statement that called
// RunError, and exits with `code`.
[[noreturn]] void RunError(uint16_t code);
