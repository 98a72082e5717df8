#include "platform/graph/merge_rects.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

void MergeOverlaps(std::span<const PixelRect> rects, std::vector<PixelRect>& out) {
    out.clear();
    for (const PixelRect& r : rects) {
        if (!r.Empty()) {
            out.push_back(r);
        }
    }
    // In order of their left edges, a box need only be tried against those that start before
    // its right edge ends: the others have a gap between, and a union holding a gap costs more
    // than the two. A merge keeps the left edge, so the order stands. Passes repeat until one
    // merges nothing.
    std::sort(out.begin(), out.end(),
              [](const PixelRect& a, const PixelRect& b) { return a.x < b.x; });
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < out.size(); ++i) {
            int64_t areaI = out[i].Area();
            for (size_t j = i + 1; j < out.size() && out[j].x <= out[i].x + out[i].width;) {
                const PixelRect& b = out[j];
                if (b.y > out[i].y + out[i].height || out[i].y > b.y + b.height) {
                    ++j;
                    continue;
                }
                const PixelRect both = Union(out[i], b);
                const int64_t areaBoth = both.Area();
                if (areaBoth <= areaI + b.Area()) {
                    out[i] = both;
                    areaI = areaBoth;
                    out.erase(out.begin() + static_cast<ptrdiff_t>(j));
                    merged = true;
                } else {
                    ++j;
                }
            }
        }
    }
}
