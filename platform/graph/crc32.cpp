// The driver file's checksum through zlib, which the program links anyway.
#include <zlib.h>

#include "platform/graph/driver_file.h"

uint32_t Crc32(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), bytes.data(), bytes.size()));
}
