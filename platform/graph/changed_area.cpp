#include "platform/graph/changed_area.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

void ChangedArea::SetBounds(int32_t width, int32_t height) {
    bounds_ = {0, 0, width, height};
    count_ = 0;
}

void ChangedArea::Add(PixelRect rect) {
    rect = Intersection(rect, bounds_);
    if (rect.Empty()) {
        return;
    }
    // Stop if something already covers the new one, and drop what it covers. Usually
    // neither happens, and nothing moves.
    size_t i = 0;
    for (; i < count_ && !Covers(rect, rects_[i]); ++i) {
        if (Covers(rects_[i], rect)) {
            return;
        }
    }
    // No rectangle in the list covers another, so none after one the new one covers can cover
    // the new one.
    size_t kept = i;
    for (; i < count_; ++i) {
        if (!Covers(rect, rects_[i])) {
            rects_[kept++] = rects_[i];
        }
    }
    count_ = kept;
    if (count_ < MaxRects) {
        rects_[count_++] = rect;
        return;
    }
    size_t best = 0;
    int64_t bestGrowth = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < count_; ++i) {
        const int64_t growth = Union(rects_[i], rect).Area() - rects_[i].Area();
        if (growth < bestGrowth) {
            best = i;
            bestGrowth = growth;
        }
    }
    const PixelRect merged = Union(rects_[best], rect);
    // The merged rectangle may now cover others: take it out and add it again.
    rects_[best] = rects_[--count_];
    Add(merged);
}

// Where the
// curve runs within 45 degrees of level (its top and bottom caps) it stays within rx / sqrt 2
// of the centre across, and where it runs within 45 degrees of upright (its sides) within
// ry / sqrt 2 up and down; every pixel lies within a pixel of the curve. So four thin boxes, with
// two pixels to spare, hold the outline: about 40 % of its bounding box.
void ChangedArea::AddOutline(int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
    constexpr int32_t Small = 8;  // below this the boxes would overlap: take the whole box
    if (rx < Small || ry < Small) {
        Add({cx - rx, cy - ry, 2 * rx + 1, 2 * ry + 1});
        return;
    }
    // rx / sqrt 2 and ry / sqrt 2, rounded down; 7071 / 10000 is just below 1 / sqrt 2.
    const int32_t sx = static_cast<int32_t>(int64_t{rx} * 7071 / 10000);
    const int32_t sy = static_cast<int32_t>(int64_t{ry} * 7071 / 10000);
    constexpr int32_t M = 1;  // the pixel to spare
    const int32_t capWidth = 2 * (sx + M) + 1;
    const int32_t capHeight = ry - sy + M + 1;
    const int32_t sideWidth = rx - sx + M + 1;
    const int32_t sideHeight = 2 * (sy + M) + 1;
    Add({cx - sx - M, cy - ry, capWidth, capHeight});
    Add({cx - sx - M, cy + sy - M, capWidth, capHeight});
    Add({cx - rx, cy - sy - M, sideWidth, sideHeight});
    Add({cx + sx - M, cy - sy - M, sideWidth, sideHeight});
}

void ChangedArea::AddRectangleOutline(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The four lines' own boxes: a large frame changes only its edges.
    const int32_t left = std::min(x1, x2);
    const int32_t top = std::min(y1, y2);
    const int32_t width = std::abs(x2 - x1) + 1;
    const int32_t height = std::abs(y2 - y1) + 1;
    Add({left, y1, width, 1});
    Add({x2, top, 1, height});
    Add({left, y2, width, 1});
    Add({x1, top, 1, height});
}
