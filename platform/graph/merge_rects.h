#pragma once
// Fewer, smaller updates out of the kernel's changed rectangles: every window system merges
// them at each refresh before it converts and sends them. Pure.
#include <span>
#include <vector>

#include "platform/graph/picture.h"

// Sets `out` to `rects` with every pair whose bounding box is no larger than the two apart (a
// ball's erased and redrawn outlines, mostly the same pixels) replaced by that box, until no
// such pair is left. Every pixel of `rects` stays covered, and the area to send never grows.
// `out` keeps its storage from call to call.
void MergeOverlaps(std::span<const PixelRect> rects, std::vector<PixelRect>& out);
