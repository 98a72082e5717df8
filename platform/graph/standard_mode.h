#pragma once
// Modes built in code rather than read from a driver file: for the headless replay, the icon
// and tests.
#include <array>
#include <cstdint>

#include "platform/graph/video_mode.h"

// The standard 16-colour palette.
constexpr Palette StandardPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// A square-pixel mode of the given size whose palette is the first `colors` standard colours;
// two colours are black and white.
constexpr VideoMode StandardMode(uint16_t width, uint16_t height, uint16_t colors) {
    VideoMode mode;
    mode.adapter = AdapterVga;
    mode.number = VgaDefaultMode;
    mode.width = width;
    mode.height = height;
    mode.colors = colors;
    mode.aspect = 10000;
    for (uint16_t c = 0; c < colors && c < 16; ++c) {
        mode.palette[c] = StandardPalette[c];
    }
    if (colors == 2) {
        mode.palette[1] = StandardPalette[15];
    }
    return mode;
}
