#pragma once
// The program's icon: the white frame one pixel inside the edge and four ball outlines in
// standard colours, on black. tools/mkicon paints it for the desktop's icon theme, at each
// size the theme asks for, and the window paints it as its own icon.
#include <array>
#include <cstdint>

#include "platform/graph/raster.h"

// The picture is laid out on a square grid of IconGrid pixels; smaller icons round every
// figure to their own size, larger ones repeat each pixel of the grid size.
constexpr int32_t IconGrid = 64;

// Sizes PaintIcon draws natively.
constexpr int32_t IconMinSize = 16;
constexpr int32_t IconMaxSize = IconGrid;

struct IconBall {
    int32_t x;  // centre, in grid pixels
    int32_t y;
    int32_t radius;
    uint8_t color;  // standard palette index
};

// The balls, on the grid. At every size from IconMinSize to IconMaxSize they stay apart from
// each other and from the frame.
constexpr std::array<IconBall, 4> IconBalls = {{
    {19, 19, 10, 14},  // yellow
    {43, 43, 10, 12},  // light red
    {18, 46, 7, 11},   // light cyan
    {46, 18, 7, 10},   // light green
}};

// Colour of the frame, a standard palette index; the background is 0.
constexpr uint8_t IconFrameColor = 15;

// A grid figure at `size` pixels, rounded to the nearest: a coordinate keeps its place
// between the frame lines (at 1 and size - 2), a radius its share of the distance.
constexpr int32_t IconScaleRadius(int32_t radius, int32_t size) {
    return (2 * radius * (size - 3) + (IconGrid - 3)) / (2 * (IconGrid - 3));
}
constexpr int32_t IconScaleCoordinate(int32_t value, int32_t size) {
    return 1 + IconScaleRadius(value - 1, size);
}

// Paints the icon over the whole canvas, which must be square, IconMinSize to IconMaxSize
// pixels a side; the pixels are standard palette indexes. False, with nothing drawn, for any
// other canvas.
bool PaintIcon(Canvas& canvas);
