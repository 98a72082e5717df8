// A rectangle less others, as bands of it around each one that overlaps it.
#include "platform/wayland/uncovered.h"

#include <algorithm>
#include <cstddef>

namespace {

// Appends what of `rect` is outside `hole`, in up to four pieces: the rows above and below
// it, then the columns left and right of it between those rows.
void AppendAround(const PixelRect& rect, const PixelRect& hole, std::vector<PixelRect>& out) {
    const int32_t right = rect.x + rect.width;
    const int32_t bottom = rect.y + rect.height;
    const int32_t top = std::max(rect.y, hole.y);
    const int32_t below = std::min(bottom, hole.y + hole.height);
    if (top >= below || std::max(rect.x, hole.x) >= std::min(right, hole.x + hole.width)) {
        out.push_back(rect);  // no overlap
        return;
    }
    const PixelRect pieces[] = {
        {rect.x, rect.y, rect.width, top - rect.y},
        {rect.x, below, rect.width, bottom - below},
        {rect.x, top, hole.x - rect.x, below - top},
        {hole.x + hole.width, top, right - (hole.x + hole.width), below - top},
    };
    for (const PixelRect& piece : pieces) {
        if (!piece.Empty()) {
            out.push_back(piece);
        }
    }
}

}  // namespace

void AppendUncovered(const PixelRect& rect, std::span<const PixelRect> cover,
                     std::vector<PixelRect>& out) {
    if (rect.Empty()) {
        return;
    }
    // The pieces left so far are out's tail from `first`; each cover cuts every one of them.
    const size_t first = out.size();
    out.push_back(rect);
    std::vector<PixelRect> cut;
    for (const PixelRect& hole : cover) {
        if (hole.Empty()) {
            continue;
        }
        cut.clear();
        for (size_t i = first; i < out.size(); ++i) {
            AppendAround(out[i], hole, cut);
        }
        out.resize(first);
        out.insert(out.end(), cut.begin(), cut.end());
        if (out.size() == first) {
            return;
        }
    }
}
