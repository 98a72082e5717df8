#pragma once
// A PNG writer for screenshots: 8-bit RGB, no interlace. The replay tool calls it once with the
// screen it has converted through the palette.
#include <cstdint>
#include <span>
#include <string>

// Writes `rgb` (width * height pixels, row-major, red, green, blue each) to `path`, replacing
// the file. False when the sizes do not agree or the file cannot be written; no partial file
// is left then.
bool WritePng(const std::string& path, uint32_t width, uint32_t height,
              std::span<const uint8_t> rgb);
