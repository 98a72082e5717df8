#pragma once
// Pure drawing into an indexed byte canvas. Knows nothing of windows or modes; the graphics
// kernel owns the canvas and calls these with the current colour.
#include <cstdint>

struct Canvas {
    uint8_t* pixels;  // width * height bytes, row-major, one palette index per pixel
    int32_t width;
    int32_t height;
};

// Outline of the ellipse centred on (cx, cy) with radii rx and ry (0 gives a line or a
// point), clipped to the canvas. Cost is bounded by the radii, and a shape wholly off the
// canvas costs nothing.
void RasterEllipse(Canvas& canvas, int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint8_t color);

// Line from (x1, y1) to (x2, y2), both ends included, clipped to the canvas.
void RasterLine(Canvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t color);
