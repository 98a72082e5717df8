#pragma once
// Pure drawing into an indexed byte canvas. Knows nothing of windows or modes; the graphics
// kernel owns the canvas and calls these with the current colour.
#include <cstdint>

struct Canvas {
    uint8_t* pixels;  // width * height bytes, row-major, one palette index per pixel
    int32_t width;
    int32_t height;
};

// Largest radius RasterEllipse draws: the kernel's tallest ellipse (65535 * 40000 / 10000)
// fits, and every square and product of the arithmetic stays well inside 64 bits.
constexpr int32_t RasterMaxRadius = 1 << 18;

// Outline of the ellipse centred on (cx, cy) with radii rx and ry (0 gives a line or a
// point), clipped to the canvas: 8-connected, closed, one pixel wide, symmetric through the
// centre on both axes (and on the diagonals when rx == ry), the same pixels for the same
// arguments wherever the canvas cuts it. Cost is bounded by the radii, and a shape wholly off
// the canvas, or one that encloses the whole canvas, costs nothing. A negative radius or one
// above RasterMaxRadius draws nothing.
void RasterEllipse(Canvas& canvas, int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint8_t color);

// Line from (x1, y1) to (x2, y2), both ends included, clipped to the canvas: one pixel per
// step along the longer axis, the other coordinate rounded to the nearest (halves away from
// the end with the smaller longer-axis coordinate), so both directions give the same pixels.
// Cost is bounded by the visible part.
void RasterLine(Canvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t color);

// The outline of the rectangle with corners (x1, y1) and (x2, y2) as four lines, in this
// order: top (x1, y1)-(x2, y1), right (x2, y1)-(x2, y2), bottom (x2, y2)-(x1, y2), left
// (x1, y2)-(x1, y1).
void RasterRectangle(Canvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t color);
