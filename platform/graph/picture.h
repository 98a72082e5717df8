#pragma once
// The picture: palette colours, rectangles of pixels, a read-only view of video memory, and the
// whole-multiple placement (or the page's shrunk fit) and palette expansion that turn it into
// device pixels. Pure; the graphics kernel, every display and the tools share it.
#include <array>
#include <cstdint>

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

using Palette = std::array<Rgb, 16>;

// A rectangle of pixels; empty when width or height is not positive.
struct PixelRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
    int64_t Area() const { return Empty() ? 0 : int64_t{width} * height; }
    bool operator==(const PixelRect&) const = default;
};

// The smallest rectangle holding both; an empty one adds nothing.
PixelRect Union(const PixelRect& a, const PixelRect& b);

// The part of `r` inside `bounds`; empty when they do not meet.
PixelRect Intersection(const PixelRect& r, const PixelRect& bounds);

// True when every pixel of `inner` lies in `outer`.
bool Covers(const PixelRect& outer, const PixelRect& inner);

// What a display shows: valid from the kernel's open until CloseGraph.
struct VideoView {
    const uint8_t* pixels = nullptr;  // width * height palette indices, row-major
    int32_t width = 0;
    int32_t height = 0;
    const Palette* palette = nullptr;
};

// The largest whole multiple of a width x height picture that fits an area of areaWidth x
// areaHeight; at least 1, even when the area is smaller than the picture.
int32_t FitScale(int32_t areaWidth, int32_t areaHeight, int32_t width, int32_t height);

// Where the picture goes on an output of outWidth x outHeight device pixels: FitScale times,
// centred. left and top are negative when the output is smaller than the picture.
struct Placement {
    int32_t scale = 1;
    int32_t left = 0;
    int32_t top = 0;
};
Placement PlacePicture(int32_t outWidth, int32_t outHeight, int32_t width, int32_t height);

// The device pixels of an output of outWidth x outHeight that show `rect` of video memory
// placed at `place`, clipped to the output; empty when none do. A window converts and sends
// these for each rectangle the kernel changed.
PixelRect DeviceRect(const PixelRect& rect, const Placement& place, int32_t outWidth,
                     int32_t outHeight);

// Where the whole picture goes on an output of outWidth x outHeight device pixels, for a display
// that can shrink it (the page): where PlacePicture puts it when it fits at least once, else
// shrunk to the largest size of its shape that fits, centred. Nothing of it is ever outside;
// empty when there is no output, or not a row of it is left.
PixelRect FitPicture(int32_t outWidth, int32_t outHeight, int32_t width, int32_t height);

// One palette index per entry, as 32-bit device pixels in whatever format the caller mapped.
using MappedPalette = std::array<uint32_t, 16>;

// Writes output pixels [x0, x1) of one scaled row of `source` (a row of video memory placed at
// output column `left`, `scale` times): source pixel sx covers output pixels left + sx * scale
// to left + (sx + 1) * scale - 1. x0 and x1 must lie within the placed row.
void ExpandRow(const uint8_t* source, int32_t left, int32_t scale, int32_t x0, int32_t x1,
               const MappedPalette& mapped, uint32_t* out);

// 32-bit device pixels, row by row, `stride` pixels from one row to the next.
struct DevicePixels {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// Writes the device pixels `area` of `view` placed at `place` into `out`: each row of the
// picture expanded once (ExpandRow) and copied to the rows below it. `area` must lie within
// both the placed picture and `out`, as DeviceRect gives it.
void DrawPlaced(const VideoView& view, const Placement& place, const PixelRect& area,
                const MappedPalette& mapped, const DevicePixels& out);

// Sets every device pixel of `out` outside the placed picture to `value`: the bars around it.
void FillAround(const PixelRect& picture, uint32_t value, const DevicePixels& out);
