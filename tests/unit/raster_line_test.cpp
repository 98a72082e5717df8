// The rasteriser's lines, judged by the pixels they set: one pixel a step nearest the ideal
// line, clipping that never changes which pixels a line has, and ends anywhere in the int32 plane.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/graph/raster.h"
#include "tests/unit/support/raster_image.h"

namespace {

using namespace raster_image;

// A line has one pixel per step along its longer axis, both ends included, each within half a
// pixel of the ideal line, and the same pixels in both directions.
TEST(RasterLine, OnePixelPerStepNearestTheIdealLineInBothDirections) {
    const struct {
        int32_t x1, y1, x2, y2;
    } cases[] = {
        {5, 5, 5, 5},   {2, 7, 40, 7},   {9, 1, 9, 30},  {0, 0, 31, 31},  {31, 0, 0, 31},
        {3, 4, 40, 11}, {3, 4, 10, 30},  {40, 2, 1, 29}, {1, 20, 39, 19}, {20, 1, 21, 30},
        {0, 0, 39, 2},  {39, 31, 0, 29}, {7, 3, 20, 16}, {4, 30, 36, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("(" + std::to_string(c.x1) + ", " + std::to_string(c.y1) + ") to (" +
                     std::to_string(c.x2) + ", " + std::to_string(c.y2) + ")");
        const Image img = Line(41, 32, c.x1, c.y1, c.x2, c.y2);
        EXPECT_TRUE(SamePixels(img, Line(41, 32, c.x2, c.y2, c.x1, c.y1)));
        EXPECT_TRUE(img.set(c.x1, c.y1) && img.set(c.x2, c.y2));
        EXPECT_EQ(Components8(img), 1);

        const bool steep = std::abs(c.y2 - c.y1) > std::abs(c.x2 - c.x1);
        const int32_t steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
        EXPECT_EQ(img.count(), steps + 1);
        for (int32_t y = 0; y < img.height; ++y) {
            for (int32_t x = 0; x < img.width; ++x) {
                if (!img.set(x, y) || steps == 0) {
                    continue;
                }
                // Position along the line from its major coordinate, then the ideal minor one.
                const double t =
                    steep ? double(y - c.y1) / (c.y2 - c.y1) : double(x - c.x1) / (c.x2 - c.x1);
                const double ideal = steep ? c.x1 + t * (c.x2 - c.x1) : c.y1 + t * (c.y2 - c.y1);
                EXPECT_LE(std::abs((steep ? x : y) - ideal), 0.5) << "(" << x << ", " << y << ")";
                EXPECT_GE(t, 0.0);
                EXPECT_LE(t, 1.0);
            }
        }
    }
}

TEST(RasterLine, ClippingKeepsExactlyTheVisiblePixels) {
    const struct {
        int32_t x1, y1, x2, y2;
    } cases[] = {
        {-500, -300, 700, 400}, {-20, 47, 90, -3},  {63, -100, 0, 200},  {-5, 10, 100, 10},
        {10, -5, 10, 100},      {-300, 0, 300, 47}, {70, 60, -7, -9},    {-1, -1, 64, 48},
        {-40, 30, 30, -40},     {5, 60, 60, 5},     {-200, 47, 263, 47}, {100, 100, 200, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("(" + std::to_string(c.x1) + ", " + std::to_string(c.y1) + ") to (" +
                     std::to_string(c.x2) + ", " + std::to_string(c.y2) + ")");
        const int32_t left = std::min({0, c.x1, c.x2});
        const int32_t top = std::min({0, c.y1, c.y2});
        const int32_t right = std::max({63, c.x1, c.x2});
        const int32_t bottom = std::max({47, c.y1, c.y2});
        const Image whole = Line(right - left + 1, bottom - top + 1, c.x1 - left, c.y1 - top,
                                 c.x2 - left, c.y2 - top);
        EXPECT_TRUE(SamePixels(Line(64, 48, c.x1, c.y1, c.x2, c.y2), whole, -left, -top));
    }
}

TEST(RasterLine, EndsAnywhereInTheInt32PlaneStillGiveTheIdealPixels) {
    // The diagonal through the origin.
    Image diagonal(64, 48);
    for (int32_t i = 0; i < 48; ++i) {
        diagonal.pixels[i * 64 + i] = 1;
    }
    EXPECT_TRUE(SamePixels(Line(64, 48, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), diagonal));
    EXPECT_TRUE(
        SamePixels(Line(64, 48, -1000000000, -1000000000, 1000000000, 1000000000), diagonal));

    // Slope 1/2 through the origin: y = x / 2 rounded, one pixel per column.
    const Image half = Line(64, 48, -2000000000, -1000000000, 2000000000, 1000000000);
    for (int32_t x = 0; x < 64; ++x) {
        int found = 0;
        for (int32_t y = 0; y < 48; ++y) {
            if (half.set(x, y)) {
                ++found;
                EXPECT_LE(std::abs(y - x / 2.0), 0.5) << "(" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(found, 1) << "column " << x;
    }

    // Lines that pass the canvas by, or lie on its far side.
    EXPECT_EQ(Line(64, 48, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN).count(), 0);
    EXPECT_EQ(Line(64, 48, INT32_MIN, -1, INT32_MAX, -1).count(), 0);
    EXPECT_EQ(Line(64, 48, 64, INT32_MIN, 64, INT32_MAX).count(), 0);
    EXPECT_EQ(Line(64, 48, -100, 0, 0, -100).count(), 0);
    EXPECT_EQ(Line(64, 48, INT32_MIN, 0, INT32_MAX, 0).count(), 64);
}

}  // namespace

#ifdef __SIZEOF_INT128__
using namespace raster_image;

// Lines whose far ends lie anywhere in the int32 plane, through the canvas at awkward slopes:
// every pixel is the one the rounding rule gives, computed here in 128-bit arithmetic.
TEST(RasterLine, FarEndsGiveExactlyTheRoundedPixels) {
    const int32_t w = 64, h = 48;
    const auto reference = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        Image img(w, h);
        const bool steep = std::llabs(y2 - y1) > std::llabs(x2 - x1);
        if (steep) {
            std::swap(x1, y1);
            std::swap(x2, y2);
        }
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const __int128 dmaj = x2 - x1, dmin = std::llabs(y2 - y1);
        const int64_t step = y2 >= y1 ? 1 : -1;
        for (int64_t major = 0; major < (steep ? h : w); ++major) {
            const int64_t i = major - x1;
            if (i < 0 || i > dmaj) {
                continue;
            }
            const auto k = static_cast<int64_t>((2 * i * dmin + dmaj) / (2 * dmaj));
            const int64_t minor = y1 + step * k;
            const int64_t x = steep ? minor : major, y = steep ? major : minor;
            if (x >= 0 && x < w && y >= 0 && y < h) {
                img.pixels[y * w + x] = 1;
            }
        }
        return img;
    };
    // Through (px, py) with slope num / den (|num| < den), reaching a before it and b after it
    // along x; then the same line with x and y swapped.
    const struct {
        int64_t px, py, num, den, a, b;
    } cases[] = {
        {31, 23, 7, 13, 2000000000, 147483000}, {10, 40, -3, 11, 2147483000, 2147483000},
        {40, 5, 7, 13, 1000000000, 1100000000}, {3, 30, -89, 97, 2100000000, 2000000000},
        {44, 47, 1, 1000003, 2147483000, 999},  {0, 0, 999983, 1000003, 2147480000, 2147480000},
        {40, 20, -2, 3, 3, 2147483000},         {22, 11, 5, 8, 1234567891, 2012345678},
    };
    for (const auto& c : cases) {
        for (const bool steep : {false, true}) {
            int64_t x1 = c.px - c.a, y1 = c.py - c.a * c.num / c.den;
            int64_t x2 = c.px + c.b, y2 = c.py + c.b * c.num / c.den;
            if (steep) {
                std::swap(x1, y1);
                std::swap(x2, y2);
            }
            SCOPED_TRACE("(" + std::to_string(x1) + ", " + std::to_string(y1) + ") to (" +
                         std::to_string(x2) + ", " + std::to_string(y2) + ")");
            ASSERT_TRUE(x1 >= INT32_MIN && y1 >= INT32_MIN && x2 <= INT32_MAX && y2 <= INT32_MAX &&
                        x2 >= INT32_MIN && y2 >= INT32_MIN && x1 <= INT32_MAX && y1 <= INT32_MAX);
            const Image want = reference(x1, y1, x2, y2);
            EXPECT_GT(want.count(), 0);
            EXPECT_TRUE(SamePixels(Line(w, h, static_cast<int32_t>(x1), static_cast<int32_t>(y1),
                                        static_cast<int32_t>(x2), static_cast<int32_t>(y2)),
                                   want));
        }
    }
}
#endif
