#include "platform/wayland/shrink.h"

#include <algorithm>
#include <array>

namespace {

// One source pixel's share of one output pixel: on a grid where a source pixel is `to` long
// and an output pixel `from` long, the length they overlap.
struct Share {
    int32_t source = 0;
    int64_t weight = 0;
};

// For each of `to` output pixels along a side of `from` source pixels, the source pixels under
// it and their shares; every output pixel's shares add up to `from`.
std::vector<std::vector<Share>> Shares(int32_t from, int32_t to) {
    std::vector<std::vector<Share>> shares(static_cast<size_t>(to));
    for (int32_t o = 0; o < to; ++o) {
        const int64_t start = int64_t{o} * from;
        const int64_t end = start + from;
        for (int64_t s = start / to; s * to < end; ++s) {
            const int64_t overlap = std::min(end, (s + 1) * to) - std::max(start, s * to);
            shares[static_cast<size_t>(o)].push_back({static_cast<int32_t>(s), overlap});
        }
    }
    return shares;
}

int64_t Channel(uint32_t pixel, int shift) {
    return (pixel >> shift) & 0xFF;
}

}  // namespace

void DrawShrunk(const VideoView& view, const PixelRect& area, const MappedPalette& mapped,
                const DevicePixels& out) {
    if (area.Empty() || view.width <= 0 || view.height <= 0) {
        return;
    }
    const auto across = Shares(view.width, area.width);
    const auto down = Shares(view.height, area.height);
    const int64_t total = int64_t{view.width} * view.height;
    const uint32_t alpha = mapped[0] & 0xFF000000u;
    // The rows under one output row, added up with their shares, one sum per channel.
    std::vector<std::array<int64_t, 3>> rows(static_cast<size_t>(view.width));
    for (int32_t oy = 0; oy < area.height; ++oy) {
        std::fill(rows.begin(), rows.end(), std::array<int64_t, 3>{});
        for (const Share& row : down[static_cast<size_t>(oy)]) {
            const uint8_t* source = view.pixels + static_cast<size_t>(row.source) * view.width;
            for (int32_t x = 0; x < view.width; ++x) {
                const uint32_t colour = mapped[source[x] & 0x0F];
                auto& sum = rows[static_cast<size_t>(x)];
                sum[0] += row.weight * Channel(colour, 16);
                sum[1] += row.weight * Channel(colour, 8);
                sum[2] += row.weight * Channel(colour, 0);
            }
        }
        uint32_t* target = out.pixels + static_cast<size_t>(area.y + oy) * out.stride + area.x;
        for (int32_t ox = 0; ox < area.width; ++ox) {
            std::array<int64_t, 3> sum{};
            for (const Share& column : across[static_cast<size_t>(ox)]) {
                for (size_t k = 0; k < 3; ++k) {
                    sum[k] += column.weight * rows[static_cast<size_t>(column.source)][k];
                }
            }
            const auto rounded = [total](int64_t v) {
                return static_cast<uint32_t>((v + total / 2) / total);
            };
            target[ox] = alpha | rounded(sum[0]) << 16 | rounded(sum[1]) << 8 | rounded(sum[2]);
        }
    }
}
