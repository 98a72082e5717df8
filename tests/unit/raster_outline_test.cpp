// The rasteriser's circles and ellipses, judged by the pixels they set: their shape, clipping
// that never changes which pixels a shape has, and shapes far beyond the canvas.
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

TEST(RasterCircle, EveryPixelIsWithinHalfAPixelOfTheRadiusAndSymmetricEightWays) {
    std::vector<int32_t> radii;
    for (int32_t r = 1; r <= 100; ++r) {
        radii.push_back(r);
    }
    radii.insert(radii.end(), {127, 250, 1000});
    for (const int32_t r : radii) {
        SCOPED_TRACE("r " + std::to_string(r));
        // Two spare pixels on every side keep a stray pixel just outside the circle on the canvas,
        // where the checks can see it.
        const int32_t c = r + 2;
        const Image img = Ellipse(2 * c + 1, 2 * c + 1, c, c, r, r);
        ExpectGoodOutline(img, c, c, r, r);
        for (int32_t y = 0; y < img.height; ++y) {
            for (int32_t x = 0; x < img.width; ++x) {
                if (img.set(x, y)) {
                    EXPECT_LE(std::abs(std::hypot(x - c, y - c) - r), 0.5)
                        << "(" << x - c << ", " << y - c << ")";
                    // The centre has the same x and y, so swapping the coordinates mirrors the
                    // pixel across the circle's diagonal.
                    ASSERT_TRUE(img.set(y, x)) << "(" << x - c << ", " << y - c << ") unmirrored";
                }
            }
        }
    }
}

TEST(RasterCircle, SmallRadiiHaveTheirExpectedShapes) {
    // r = 1 is the diamond of the four axis neighbours. At r = 4 the octant reaches (3, 3) by
    // a horizontal step, so that pixel would be the corner of an L and is left out.
    EXPECT_TRUE(SamePixels(Ellipse(3, 3, 1, 1, 1, 1), Picture({
                                                          ".#.",
                                                          "#.#",
                                                          ".#.",
                                                      })));
    // The distance rule alone would allow (3, 3), which is 4.24 from the centre, so only an exact
    // picture can show that it is left out. The outline steps diagonally from (2, 3) to (3, 2)
    // instead.
    EXPECT_TRUE(SamePixels(Ellipse(9, 9, 4, 4, 4, 4), Picture({
                                                          "...###...",
                                                          "..#...#..",
                                                          ".#.....#.",
                                                          "#.......#",
                                                          "#.......#",
                                                          "#.......#",
                                                          ".#.....#.",
                                                          "..#...#..",
                                                          "...###...",
                                                      })));
    // Unequal radii on a canvas without any margin. At x = 3 the ideal height is 3 * sqrt(1 - 9 /
    // 25) = 2.4, drawn at 2; at x = 2 it is 2.75, drawn at 3.
    EXPECT_TRUE(SamePixels(Ellipse(11, 7, 5, 3, 5, 3), Picture({
                                                           "...#####...",
                                                           ".##.....##.",
                                                           "#.........#",
                                                           "#.........#",
                                                           "#.........#",
                                                           ".##.....##.",
                                                           "...#####...",
                                                       })));
}

TEST(RasterEllipse, EveryShapeIsClosedConnectedThinSymmetricAndOnTheCurve) {
    std::vector<std::pair<int32_t, int32_t>> radii;
    // All 1600 pairs up to 40 x 40, so that each small shape is tried both flat and tall.
    for (int32_t rx = 1; rx <= 40; ++rx) {
        for (int32_t ry = 1; ry <= 40; ++ry) {
            radii.push_back({rx, ry});
        }
    }
    // Very flat and very tall ones, and near-circles at a size where rounding matters.
    radii.insert(radii.end(), {{1, 300},
                               {300, 1},
                               {2, 900},
                               {900, 2},
                               {640, 3},
                               {7, 500},
                               {399, 400},
                               {1001, 1000},
                               {29, 22},
                               {29, 13},
                               {20, 80}});
    for (const auto& [rx, ry] : radii) {
        const Image img = Ellipse(2 * rx + 5, 2 * ry + 5, rx + 2, ry + 2, rx, ry);
        ExpectGoodOutline(img, rx + 2, ry + 2, rx, ry);
        if (HasFailure()) {
            return;  // one shape's report is enough
        }
    }
}

// With one radius 0 the ellipse shrinks to the axis of the other, ends included: ry = 6 around
// (10, 10) is the line from y = 4 to 16. With both 0 the centre pixel remains. The comparison is
// with Line, so both must clip alike.
TEST(RasterEllipse, ZeroRadiiGiveAPointOrALine) {
    const struct {
        int32_t rx, ry;
        int32_t x1, y1, x2, y2;
    } cases[] = {
        {0, 0, 10, 10, 10, 10},
        {0, 6, 10, 4, 10, 16},
        {7, 0, 3, 10, 17, 10},
        {0, 30, 10, 0, 10, 19},  // clipped at both ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("rx " + std::to_string(c.rx) + " ry " + std::to_string(c.ry));
        EXPECT_TRUE(
            SamePixels(Ellipse(20, 20, 10, 10, c.rx, c.ry), Line(20, 20, c.x1, c.y1, c.x2, c.y2)));
    }
}

// A shape cut by the canvas has exactly the pixels of the same shape on a canvas large enough
// to hold it, seen through the same window.
TEST(RasterEllipse, ClippingKeepsExactlyTheVisiblePixels) {
    const struct {
        int32_t cx, cy, rx, ry;
        int32_t w = 64, h = 48;
    } cases[] = {
        // The corners of the canvas lie inside the circle, 0.2 pixel from the curve: they
        // are on the outline all the same.
        {29, 21, 36, 36, 59, 43}, {0, 0, 20, 20},     {-10, 24, 25, 25},
        {70, 50, 29, 22},         {32, -40, 50, 45},  {32, 24, 40, 40},
        {32, 24, 41, 41},         {32, 24, 39, 39},   {31, 23, 42, 30},
        {-300, 24, 331, 331},     {32, 500, 10, 477}, {32, 24, 200, 2},
        {-50, -50, 90, 80},       {100, 24, 37, 1},   {32, 100, 1, 53},
        {-1000, -800, 1030, 820},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("centre (" + std::to_string(c.cx) + ", " + std::to_string(c.cy) + ") rx " +
                     std::to_string(c.rx) + " ry " + std::to_string(c.ry));
        // The large canvas spans both the small one and the shape's bounding box, so nothing is
        // cut there. For centre (-300, 24) and radius 331, left is -631 and right is 63: the
        // canvas is 695 wide, and column 0 of the small one is column 631 of the large one.
        const int32_t left = std::min(0, c.cx - c.rx);
        const int32_t top = std::min(0, c.cy - c.ry);
        const int32_t right = std::max(c.w - 1, c.cx + c.rx);
        const int32_t bottom = std::max(c.h - 1, c.cy + c.ry);
        const Image whole =
            Ellipse(right - left + 1, bottom - top + 1, c.cx - left, c.cy - top, c.rx, c.ry);
        EXPECT_TRUE(SamePixels(Ellipse(c.w, c.h, c.cx, c.cy, c.rx, c.ry), whole, -left, -top));
    }
}

TEST(RasterEllipse, ShapesFarOffTheCanvasOrAroundItDrawNothing) {
    // Some of these miss by a single pixel: 32000 - 31360 = 640 is one past the last column, 639.
    // Centres at the int32 limits would overflow if a radius were added in 32 bits. A radius that
    // is negative or above RasterMaxRadius draws nothing, even where the curve would cross the
    // canvas, as with ry = 10 around (320, 240).
    const struct {
        int32_t cx, cy, rx, ry;
    } cases[] = {
        {-30000, 240, 100, 100},
        {32000, 240, 31360, 500},     // reaches x = 640
        {320, 32000, 65535, 31520},   // reaches y = 480
        {320, -263000, 100, 262140},  // reaches y = -860
        {320, 240, 65535, 65535},     // the canvas lies inside
        {320, 240, 65535, 262140},
        {-30000, -30000, 1000, 1000},
        {INT32_MAX, INT32_MAX, RasterMaxRadius, RasterMaxRadius},
        {INT32_MIN, INT32_MIN, RasterMaxRadius, RasterMaxRadius},
        {INT32_MIN, 240, RasterMaxRadius, 0},
        {320, 240, RasterMaxRadius + 1, 10},
        {320, 240, 10, -1},
        {320, 240, INT32_MAX, INT32_MAX},
        {320, 240, INT32_MIN, 5},
    };
    for (const auto& c : cases) {
        const Image img = Ellipse(640, 480, c.cx, c.cy, c.rx, c.ry);
        EXPECT_EQ(img.count(), 0) << "centre (" << c.cx << ", " << c.cy << ") rx " << c.rx << " ry "
                                  << c.ry;
    }
}

TEST(RasterEllipse, HugeShapesCrossingTheCanvasDrawOnlyTheirCurve) {
    const struct {
        int32_t cx, cy, rx, ry;
        int32_t ex, ey;  // an end of an axis that lies on the canvas
    } cases[] = {
        {-30000, 240, 30320, 30320, 320, 240},   {32000, 100, 31900, 31900, 100, 100},
        {320, 32000, 65535, 31760, 320, 240},    {-32768, 240, 33000, 262140, 232, 240},
        {400, -261800, 65535, 262140, 400, 340}, {-65000, 240, 65535, 1000, 535, 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("centre (" + std::to_string(c.cx) + ", " + std::to_string(c.cy) + ") rx " +
                     std::to_string(c.rx) + " ry " + std::to_string(c.ry));
        const Image img = Ellipse(640, 480, c.cx, c.cy, c.rx, c.ry);
        // Without this pixel an empty image would pass, since the loop below judges only pixels
        // that are set. In the first case the right end of the axis is -30000 + 30320 = 320.
        EXPECT_TRUE(img.set(c.ex, c.ey));
        const double a = c.rx;
        const double b = c.ry;
        // Negative inside the ellipse, 0 on it and positive outside.
        const auto f = [&](double x, double y) { return x * x / (a * a) + y * y / (b * b) - 1; };
        for (int32_t y = 0; y < 480; ++y) {
            for (int32_t x = 0; x < 640; ++x) {
                if (!img.set(x, y)) {
                    continue;
                }
                // The distance is taken in double and folded into one quadrant, which the curve's
                // symmetry allows.
                const double px = std::abs(static_cast<double>(x) - c.cx);
                const double py = std::abs(static_cast<double>(y) - c.cy);
                // The curve passes within half a pixel when the inner end of a one-pixel span is
                // inside and the outer end outside. Either direction will do, as steep parts are
                // rounded in x and flat parts in y. The inner end stops at 0, because beyond the
                // axis the function would grow again.
                const bool alongX = f(std::max(0.0, px - 0.5), py) <= 0 && f(px + 0.5, py) >= 0;
                const bool alongY = f(px, std::max(0.0, py - 0.5)) <= 0 && f(px, py + 0.5) >= 0;
                ASSERT_TRUE(alongX || alongY) << "(" << x << ", " << y << ") is off the curve";
            }
        }
    }
}

// The ball model draws a circle and erases it with the same call in colour 0: every pixel
// must come back, whatever the canvas cuts off.
TEST(RasterEllipse, DrawingTheSameShapeInTheBackgroundColourErasesItCompletely) {
    // A fixed seed makes a failing shape come back on every run; the unsigned product wraps modulo
    // 2^32 by the language's rules.
    uint32_t seed = 12345;
    // Both ends are included: next(0, 120) scales the seed to one of 121 values, 0 to 120.
    const auto next = [&](int32_t lo, int32_t hi) {
        seed = seed * 134775813u + 1;
        return lo +
               static_cast<int32_t>((uint64_t{seed} * static_cast<uint32_t>(hi - lo + 1)) >> 32);
    };
    for (int i = 0; i < 500; ++i) {
        const int32_t cx = next(-60, 700);
        const int32_t cy = next(-60, 540);
        const int32_t rx = next(0, 120);
        // Odd turns draw circles and even turns ellipses, so equal radii are tried as often as
        // independent ones.
        const int32_t ry = i % 2 ? rx : next(0, 120);
        Image img(640, 480);
        Canvas c = img.canvas();
        RasterEllipse(c, cx, cy, rx, ry, 9);
        // The image is copied, while the canvas keeps drawing into img. Drawing again in colour 4
        // must change no pixel from clear to set or back, which shows that the pixel set does not
        // depend on the colour.
        const Image shown = img;
        RasterEllipse(c, cx, cy, rx, ry, 4);
        for (size_t p = 0; p < img.pixels.size(); ++p) {
            ASSERT_EQ(img.pixels[p] != 0, shown.pixels[p] != 0) << "a different pixel set";
        }
        // Erasing follows two drawings of the same shape, so a pixel left over from either of them
        // would be counted.
        RasterEllipse(c, cx, cy, rx, ry, 0);
        ASSERT_EQ(img.count(), 0) << "centre (" << cx << ", " << cy << ") rx " << rx << " ry " << ry
                                  << " left pixels behind";
    }
}

}  // namespace
