#pragma once
// Reading the device-driver file from disk: the graphics kernel's only file access, called once
// per InitGraph before the bytes are parsed. Internal to the kernel.
#include <cstdint>
#include <string>
#include <vector>

enum class DriverLoadStatus {
    Ok,
    NotFound,  // missing, or cannot be opened or read
    Invalid,   // not a regular file, larger than any valid driver file, or changed while read
};

struct DriverLoadResult {
    DriverLoadStatus status = DriverLoadStatus::NotFound;
    std::vector<uint8_t> bytes;  // the whole file when status is Ok
};

// Reads `fileName` whole. Never blocks on a FIFO or a device, and never reads more than
// DriverMaxFileSize + 1 bytes.
DriverLoadResult LoadDriverFile(const std::string& fileName);
