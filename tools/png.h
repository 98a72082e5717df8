#pragma once
// The replay's screenshot: an indexed PNG of video memory with the mode's palette. The replay
// opens its output before the first frame and calls WritePng once, after the last.
//
// The bit depth is the smallest that holds the mode's colours: 1 for 2 colours, 2 for up to
// 4, 4 for up to 16. The palette (PLTE) has exactly the mode's colours. Rows are packed and
// compressed one at a time, so the writer needs memory for one row beside video memory.
#include <cstdint>
#include <span>
#include <string>

#include "platform/graph/picture.h"
#include "platform/output/output_file.h"

struct IndexedImage {
    const uint8_t* pixels;  // width * height palette indices, row-major, each below the colours
    uint32_t width;
    uint32_t height;
    std::span<const Rgb> palette;  // 2 to 16 colours
};

// False in a build without a PNG library: WritePng then always fails.
extern const bool PngAvailable;

// Loads the PNG library, once: the replay calls it before its first frame, so that a library
// that cannot be loaded fails at once. False with `error` set to the reason. WritePng loads it
// itself when that has not been done.
bool LoadPngWriter(std::string& error);

// Writes `image` to `out` (opened, not yet committed). False with `error` set to the reason
// when the image cannot be encoded or written; `out` is then left to the caller to abandon.
bool WritePng(OutputFile& out, const IndexedImage& image, std::string& error);
