#pragma once
// The part of video memory that drawing has changed since the display last showed it: a few
// rectangles that together cover every changed pixel. The graphics kernel owns it: each drawing
// call adds what its shape can have touched, each refresh hands Rects() to the display and
// clears it. Pure.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/graph/picture.h"

class ChangedArea {
  public:
    static constexpr size_t MaxRects = 128;

    // The bounds every rectangle is clipped to; empties the list.
    void SetBounds(int32_t width, int32_t height);

    // Adds `rect`, clipped to the bounds. A rectangle already covered adds nothing; when the
    // list is full, the new one is merged into the rectangle whose union with it grows least.
    void Add(PixelRect rect);
    // All of video memory: after the mode is set.
    void AddAll() { Add({0, 0, bounds_.width, bounds_.height}); }

    // What an outline centred on (cx, cy) with radii rx and ry can have changed: four thin
    // boxes along its caps and sides (about 40 % of its bounding box) for a large outline, the
    // bounding box for a small one.
    void AddOutline(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
    // What a rectangle's outline with corners (x1, y1) and (x2, y2) changed: its four lines.
    void AddRectangleOutline(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    std::span<const PixelRect> Rects() const { return {rects_.data(), count_}; }
    bool Empty() const { return count_ == 0; }
    void Clear() { count_ = 0; }

  private:
    PixelRect bounds_;
    std::array<PixelRect, MaxRects> rects_{};
    size_t count_ = 0;
};
