/*
 * Works out where a picture lands on an output and converts its palette indices to device pixels.
 * PlacePicture picks a whole scale and offset, DeviceRect carries a changed rectangle through that
 * placement and clips it, and DrawPlaced writes the resulting area through ExpandRow, while
 * FillAround paints what lies outside. Nothing is kept between calls, so the caller must pass the
 * same placement to DeviceRect and DrawPlaced.
 */
#include "platform/graph/picture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

PixelRect Union(const PixelRect& a, const PixelRect& b) {
    if (a.Empty()) {
        // Two empty inputs give the all-zero rectangle, whatever position or negative size they
        // carried.
        return b.Empty() ? PixelRect{} : b;
    }
    if (b.Empty()) {
        return a;
    }
    const int32_t x0 = std::min(a.x, b.x);
    const int32_t y0 = std::min(a.y, b.y);
    const int32_t x1 = std::max(a.x + a.width, b.x + b.width);
    const int32_t y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect Intersection(const PixelRect& r, const PixelRect& bounds) {
    // Edges are summed in 64 bits, so a rectangle reaching past the int32 range is still clipped
    // correctly.
    const int64_t x0 = std::max<int64_t>(r.x, bounds.x);
    const int64_t y0 = std::max<int64_t>(r.y, bounds.y);
    const int64_t x1 = std::min<int64_t>(int64_t{r.x} + r.width, int64_t{bounds.x} + bounds.width);
    const int64_t y1 =
        std::min<int64_t>(int64_t{r.y} + r.height, int64_t{bounds.y} + bounds.height);
    // Rectangles that only share an edge have x1 == x0 or y1 == y0 and count as not meeting.
    if (x1 <= x0 || y1 <= y0) {
        return {};
    }
    return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
            static_cast<int32_t>(y1 - y0)};
}

bool Covers(const PixelRect& outer, const PixelRect& inner) {
    // Emptiness gets no special case: an empty inner rectangle positioned outside outer is not
    // covered.
    return inner.x >= outer.x && inner.y >= outer.y &&
           int64_t{inner.x} + inner.width <= int64_t{outer.x} + outer.width &&
           int64_t{inner.y} + inner.height <= int64_t{outer.y} + outer.height;
}

int32_t FitScale(int32_t areaWidth, int32_t areaHeight, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        return 1;
    }
    // The tighter side decides: 640 x 480 in 1920 x 1080 gives min(3, 2) = 2.
    return std::max<int32_t>(1, std::min(areaWidth / width, areaHeight / height));
}

Placement PlacePicture(int32_t outWidth, int32_t outHeight, int32_t width, int32_t height) {
    Placement p;
    p.scale = FitScale(outWidth, outHeight, width, height);
    p.left = (outWidth - width * p.scale) / 2;
    p.top = (outHeight - height * p.scale) / 2;
    return p;
}

PixelRect DeviceRect(const PixelRect& rect, const Placement& place, int32_t outWidth,
                     int32_t outHeight) {
    const PixelRect placed{place.left + rect.x * place.scale, place.top + rect.y * place.scale,
                           rect.width * place.scale, rect.height * place.scale};
    return Intersection(placed, {0, 0, outWidth, outHeight});
}

PixelRect FitPicture(int32_t outWidth, int32_t outHeight, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) {
        return {};
    }
    if (outWidth >= width && outHeight >= height) {
        const Placement p = PlacePicture(outWidth, outHeight, width, height);
        return {p.left, p.top, width * p.scale, height * p.scale};
    }
    // The side that limits it fills the output; the other is rounded down.
    int64_t w = outWidth;
    int64_t h = outHeight;
    // Cross-multiplying compares the two shapes without division. For 640 x 480 on 500 x 400,
    // 240000 <= 256000, so the width limits and the height becomes 500 * 480 / 640 = 375.
    if (int64_t{outWidth} * height <= int64_t{outHeight} * width) {
        h = int64_t{outWidth} * height / width;
    } else {
        w = int64_t{outHeight} * width / height;
    }
    return {static_cast<int32_t>((outWidth - w) / 2), static_cast<int32_t>((outHeight - h) / 2),
            static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

void ExpandRow(const uint8_t* source, int32_t left, int32_t scale, int32_t x0, int32_t x1,
               const MappedPalette& mapped, uint32_t* out) {
    // Rows are often short (the changed boxes of an outline): no set-up per row beyond this.
    const uint32_t* colours = mapped.data();
    if (scale == 1) {
        const uint8_t* from = source + (x0 - left);
        const int32_t n = x1 - x0;
#pragma GCC unroll 4
        for (int32_t i = 0; i < n; ++i) {
            // The mask keeps any byte within the 16 palette entries.
            out[i] = colours[from[i] & 0x0F];
        }
        return;
    }
    int32_t sx = (x0 - left) / scale;
    // The first source pixel may be partly cut off by x0, so its run is shorter. With left 10,
    // scale 3 and x0 14, source pixel 1 covers 13 to 15 and run is 2.
    int32_t run = scale - (x0 - left) % scale;
    for (int32_t x = x0; x < x1; ++sx) {
        const uint32_t value = colours[source[sx] & 0x0F];
        const int32_t n = std::min(run, x1 - x);
        for (int32_t k = 0; k < n; ++k) {
            out[k] = value;
        }
        out += n;
        x += n;
        run = scale;
    }
}

void DrawPlaced(const VideoView& view, const Placement& place, const PixelRect& area,
                const MappedPalette& mapped, const DevicePixels& out) {
    if (area.Empty()) {
        return;
    }
    const int32_t scale = place.scale;
    const int32_t yEnd = area.y + area.height;
    const size_t rowBytes = static_cast<size_t>(area.width) * sizeof(uint32_t);
    for (int32_t sy = (area.y - place.top) / scale; sy < view.height; ++sy) {
        // Both ends of the scaled row are clipped to the area. At top 0 and scale 3, an area of
        // rows 4 to 7 takes 4 and 5 from source row 1, then 6 and 7 from row 2.
        const int32_t first = std::max(area.y, place.top + sy * scale);
        const int32_t end = std::min(yEnd, place.top + (sy + 1) * scale);
        if (first >= yEnd) {
            break;
        }
        uint32_t* row = out.pixels + static_cast<ptrdiff_t>(first) * out.stride + area.x;
        ExpandRow(view.pixels + static_cast<ptrdiff_t>(sy) * view.width, place.left, scale, area.x,
                  area.x + area.width, mapped, row);
        for (int32_t y = first + 1; y < end; ++y) {
            std::memcpy(row + static_cast<ptrdiff_t>(y - first) * out.stride, row, rowBytes);
        }
    }
}

void FillAround(const PixelRect& picture, uint32_t value, const DevicePixels& out) {
    // Clipping first keeps both fills below within the row, even when the picture overhangs the
    // output.
    const PixelRect inside = Intersection(picture, {0, 0, out.width, out.height});
    for (int32_t y = 0; y < out.height; ++y) {
        uint32_t* row = out.pixels + static_cast<ptrdiff_t>(y) * out.stride;
        // An empty intersection crosses no row, so the whole output is filled.
        const bool crosses = !inside.Empty() && y >= inside.y && y < inside.y + inside.height;
        if (!crosses) {
            std::fill(row, row + out.width, value);
            continue;
        }
        std::fill(row, row + inside.x, value);
        std::fill(row + inside.x + inside.width, row + out.width, value);
    }
}
