#include "platform/sdl/merge_rects.h"

#include <cstddef>
#include <cstdint>

namespace {

int64_t Area(const PixelRect& r) {
    return r.Empty() ? 0 : int64_t{r.width} * r.height;
}

}  // namespace

void MergeOverlaps(std::span<const PixelRect> rects, std::vector<PixelRect>& out) {
    out.clear();
    for (const PixelRect& r : rects) {
        if (!r.Empty()) {
            out.push_back(r);
        }
    }
    // Each pass merges every pair it meets; a box that grew is tried against the rest at once,
    // and passes repeat until one merges nothing. A few passes over some eighty boxes.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < out.size(); ++i) {
            int64_t areaI = Area(out[i]);
            for (size_t j = i + 1; j < out.size();) {
                const PixelRect both = Union(out[i], out[j]);
                const int64_t areaBoth = Area(both);
                if (areaBoth <= areaI + Area(out[j])) {
                    out[i] = both;
                    areaI = areaBoth;
                    out[j] = out.back();
                    out.pop_back();
                    merged = true;
                } else {
                    ++j;
                }
            }
        }
    }
}
