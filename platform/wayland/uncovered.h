#pragma once
// What of a rectangle other rectangles leave uncovered. The window's present (present.cpp)
// asks, for each rectangle a buffer lacks, which of its pixels did not change since the last
// commit: those it copies from the buffer written then instead of expanding them anew. Pure.
#include <span>
#include <vector>

#include "platform/graph/picture.h"

// Appends to `out` rectangles, apart from each other and within `rect`, that hold exactly the
// pixels of `rect` no rectangle of `cover` holds.
void AppendUncovered(const PixelRect& rect, std::span<const PixelRect> cover,
                     std::vector<PixelRect>& out);
