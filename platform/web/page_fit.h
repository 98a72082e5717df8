#pragma once
// Where the page shows the picture in its stage, and how it scales it. The page's display asks
// whenever it places the canvas (at the open, on every resize or change of pixel ratio, after
// the end too). Pure.
//
// Three ways, by the stage's size in device pixels and the screen's pixel ratio:
// - Whole: the largest whole multiple that fits, every pixel a square of the same size. Used
//   wherever the picture fits once, unless the next rule applies.
// - Nearest: on a high-density screen (ratio 2 or more) where the whole multiple fills less
//   than four fifths of the largest size of the picture's shape that fits, that size, each
//   picture pixel as the nearest device pixels give it: widths that differ by one device
//   pixel at most, too small to see at such a ratio. A phone held upright is the usual case.
// - Shrunk: where the picture does not fit once, the largest size of its shape that fits,
//   smoothed so that no line of one pixel drops out.
#include <cstdint>

#include "platform/graph/picture.h"

enum class PageScaling : int32_t {
    Whole = 0,
    Nearest = 1,
    Shrunk = 2,
};

struct PagePlacement {
    PixelRect shown;  // in the stage's device pixels; empty when there is no stage
    PageScaling scaling = PageScaling::Whole;
    bool operator==(const PagePlacement&) const = default;
};

// The largest size of a width x height picture's shape that fits areaWidth x areaHeight, by
// the side that limits it, centred.
PixelRect LargestFit(int32_t areaWidth, int32_t areaHeight, int32_t width, int32_t height);

PagePlacement PlaceOnPage(int32_t areaWidth, int32_t areaHeight, int32_t width, int32_t height,
                          double pixelRatio);
