#pragma once
// Rectangle checks the picture and window tests share.
#include <cstdint>
#include <span>

#include "platform/graph/picture.h"

// True when some rectangle of `rects` holds the pixel (x, y).
inline bool Covered(std::span<const PixelRect> rects, int32_t x, int32_t y) {
    for (const PixelRect& r : rects) {
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) {
            return true;
        }
    }
    return false;
}
