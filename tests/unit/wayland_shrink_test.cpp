// The picture shrunk into a window smaller than it: each device pixel the average of what it
// covers, nothing outside the rectangle written.
#include <gtest/gtest.h>

#include <vector>

#include "platform/graph/picture.h"
#include "platform/wayland/shrink.h"
#include "platform/wayland/sizing.h"

namespace {

constexpr uint32_t Outside = 0x12345678;

MappedPalette Grey() {
    MappedPalette mapped{};
    for (size_t i = 0; i < mapped.size(); ++i) {
        const uint32_t v = static_cast<uint32_t>(i) * 17;  // 0, 17, ... 255
        mapped[i] = 0xFF000000u | v << 16 | v << 8 | v;
    }
    return mapped;
}

struct Shrunk {
    std::vector<uint32_t> pixels;
    int32_t width;
    uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// `source` (width x height indices) shrunk to `area` of a buffer of `out` pixels.
Shrunk Shrink(const std::vector<uint8_t>& source, int32_t width, int32_t height,
              const PixelRect& area, Extent out) {
    static const Palette palette{};
    const VideoView view{source.data(), width, height, &palette};
    Shrunk result{std::vector<uint32_t>(static_cast<size_t>(out.width * out.height), Outside),
                  out.width};
    DrawShrunk(view, area, Grey(), {result.pixels.data(), out.width, out.height, out.width});
    return result;
}

uint32_t GreyOf(uint32_t v) {
    return 0xFF000000u | v << 16 | v << 8 | v;
}

TEST(WaylandShrink, EachPixelIsTheAverageOfTheBlockItCovers) {
    // 4 x 2 shrunk to 2 x 1: the left block 0, 15, 15, 15, the right 15 alone.
    const std::vector<uint8_t> source = {0,  15, 15, 15,  //
                                         15, 15, 15, 15};
    const Shrunk s = Shrink(source, 4, 2, {1, 1, 2, 1}, {4, 3});
    EXPECT_EQ(s.At(1, 1), GreyOf((0 + 255 * 3 + 2) / 4));
    EXPECT_EQ(s.At(2, 1), GreyOf(255));
    // Nothing but the rectangle is written.
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            if (y != 1 || (x != 1 && x != 2)) {
                EXPECT_EQ(s.At(x, y), Outside) << x << ", " << y;
            }
        }
    }
}

TEST(WaylandShrink, AShareOfAPixelCountsByTheAreaItCovers) {
    // 3 x 1 shrunk to 2 x 1: each output pixel covers one and a half source pixels.
    const std::vector<uint8_t> source = {0, 15, 0};
    const Shrunk s = Shrink(source, 3, 1, {0, 0, 2, 1}, {2, 1});
    EXPECT_EQ(s.At(0, 0), GreyOf(85));  // (0 + 255 / 2) / 1.5
    EXPECT_EQ(s.At(1, 0), GreyOf(85));
}

// The whole picture at a ratio that is not whole on either side: a picture of one colour stays
// that colour, and a picture's overall brightness is kept within rounding.
TEST(WaylandShrink, ThePictureKeepsItsColourAndBrightness) {
    const int32_t w = 640;
    const int32_t h = 480;
    std::vector<uint8_t> plain(static_cast<size_t>(w * h), 9);
    const Shrunk flat = Shrink(plain, w, h, {0, 0, 333, 250}, {333, 250});
    for (const uint32_t p : flat.pixels) {
        ASSERT_EQ(p, GreyOf(9 * 17));
    }

    std::vector<uint8_t> lines(static_cast<size_t>(w * h), 0);
    int64_t sourceSum = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t v = (x % 7 == 0 || y % 5 == 0) ? 15 : (x + y) % 3;
            lines[static_cast<size_t>(y * w + x)] = v;
            sourceSum += v * 17;
        }
    }
    const Shrunk s = Shrink(lines, w, h, {0, 0, 333, 250}, {333, 250});
    int64_t sum = 0;
    for (const uint32_t p : s.pixels) {
        sum += p & 0xFF;
    }
    // Each output pixel stands for w * h / (333 * 250) source pixels and rounds by half a level.
    const double mean = static_cast<double>(sourceSum) / (w * h);
    const double shrunkMean = static_cast<double>(sum) / (333 * 250);
    EXPECT_NEAR(shrunkMean, mean, 0.5);
}

}  // namespace
