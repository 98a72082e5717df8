#pragma once
// The device-driver file: a data file that lists the video modes of one family of adapters.
// The graphics kernel reads it at InitGraph and takes the mode from it; the build writes it
// from a readable source with tools/mkdriver.
//
// Layout, all integers little-endian:
//   0   8  signature "GDRV\r\n\x1a\n"
//   8   2  format version, 1
//   10  2  number of mode records, 1 to DriverMaxModes
//   12  4  reserved, zero
//   16  ... mode records of DriverModeRecordSize bytes each:
//           0  1  adapter id, one of AdapterId
//           1  1  mode number within the adapter, 0 to 15, unique per adapter
//           2  2  width in pixels, 1 to 4096
//           4  2  height in pixels, 1 to 4096
//           6  2  colours, 2 to 16
//           8  2  aspect figure (pixel width / height * 10000), 1000 to 40000
//           10 2  reserved, zero
//           12 48 palette: 16 entries of red, green, blue; entries past the colours are zero
//   end-4  4  CRC-32 (crc32.h) of every byte before it
// A file is valid only when its size is exactly what the header's count gives.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/graph/video_mode.h"

struct DriverFile {
    std::vector<VideoMode> modes;
};

constexpr size_t DriverHeaderSize = 16;
constexpr size_t DriverModeRecordSize = 60;
constexpr size_t DriverMaxModes = 32;
constexpr size_t DriverMaxFileSize = DriverHeaderSize + DriverMaxModes * DriverModeRecordSize + 4;

// Ranges of a mode record's fields.
constexpr uint8_t DriverMaxModeNumber = 15;
constexpr uint16_t DriverMaxSide = 4096;
constexpr uint16_t DriverMinAspect = 1000;
constexpr uint16_t DriverMaxAspect = 40000;

// True when every field of `mode` is in its range (a known adapter, palette entries past the
// colours zero): what ParseDriverFile demands of each record.
bool IsValidMode(const VideoMode& mode);

// Writes the CRC-32 of every byte before the last four into the last four, as the writer does:
// for tools and tests that build or damage a file byte by byte. Shorter spans are left alone.
void SealDriverFile(std::span<uint8_t> bytes);

// Every byte is checked; nothing outside `bytes` is read. nullopt for any fault.
std::optional<DriverFile> ParseDriverFile(std::span<const uint8_t> bytes);

// The exact bytes ParseDriverFile accepts for `file` (which must itself be valid).
std::vector<uint8_t> SerializeDriverFile(const DriverFile& file);

const VideoMode* FindMode(const DriverFile& file, uint8_t adapter, uint8_t number);
