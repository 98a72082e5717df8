// The rasteriser, judged by the pixels it sets: the shape of outlines and lines, clipping that
// never changes which pixels a shape has, and arguments far beyond the canvas.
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

namespace {

// Draws single outlines and lines into byte images and judges the pixels that come out. An Image
// owns its pixels, and the canvas it hands to the rasteriser points into them, so the checks read
// what was drawn straight from the Image. Expectations come from hand-drawn pictures, from the
// same shape on a larger canvas, from curve equations in floating point, or from a slow reference
// in wide integers. Images are compared pixel by pixel, while outlines that fit on their canvas
// are also checked for being connected, closed, thin and symmetric.
struct Image {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> pixels;

    // The vector zero-fills its elements, so a new image is all background. Width is widened
    // before the multiplication so that the size is computed in size_t rather than int32_t.
    Image(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
    // The canvas borrows the buffer of this image: it stays usable only while the image lives and
    // its vector is not reallocated. A copy of the image has a buffer of its own.
    Canvas canvas() { return {pixels.data(), width, height}; }
    // Anything outside the image reads as background, so callers can probe neighbours of border
    // pixels without a bounds check. The 64-bit coordinates also make the index arithmetic 64-bit.
    uint8_t at(int64_t x, int64_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[y * width + x] : 0;
    }
    bool set(int64_t x, int64_t y) const { return at(x, y) != 0; }
    int count() const {
        return static_cast<int>(
            std::count_if(pixels.begin(), pixels.end(), [](uint8_t p) { return p != 0; }));
    }
};

// Compares `got` with the window of `want` whose top-left corner is (ox, oy), and names the
// first pixel that differs.
testing::AssertionResult SamePixels(const Image& got, const Image& want, int32_t ox = 0,
                                    int32_t oy = 0) {
    int differ = 0;
    std::string first;
    for (int32_t y = 0; y < got.height; ++y) {
        for (int32_t x = 0; x < got.width; ++x) {
            const int g = got.at(x, y);
            // Where the window reaches past `want`, at() gives 0, so `got` is expected to be
            // background there.
            const int w = want.at(x + ox, y + oy);
            // The order of the two tests matters: differ goes up only on a mismatch, and its old
            // value is 0 just once, so the text is built for the first mismatch alone while the
            // count covers them all.
            if (g != w && differ++ == 0) {
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                        std::to_string(g) + ", expected " + std::to_string(w);
            }
        }
    }
    if (differ == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << differ << " pixels differ; the first, in row order: " << first;
}

// '#' is a set pixel (colour 1), anything else background.
Image Picture(const std::vector<std::string>& rows) {
    // The first row fixes the width, so there must be at least one row and none may be longer than
    // it: the extra characters would land in the next row, or past the end of the buffer.
    Image img(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            img.pixels[y * img.width + x] = rows[y][x] == '#' ? 1 : 0;
        }
    }
    return img;
}

// Colour 1 on a blank image matches what Picture and Line store, so their results can be compared
// by value and not just by which pixels are set.
Image Ellipse(int32_t w, int32_t h, int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
    Image img(w, h);
    Canvas c = img.canvas();
    RasterEllipse(c, cx, cy, rx, ry, 1);
    return img;
}

Image Line(int32_t w, int32_t h, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Image img(w, h);
    Canvas c = img.canvas();
    RasterLine(c, x1, y1, x2, y2, 1);
    return img;
}

// Counts groups of set pixels that touch by side or corner. Each unseen set pixel starts a new
// group, and a flood fill then marks everything it reaches; an image with nothing set gives 0.
int Components8(const Image& img) {
    std::vector<bool> seen(img.pixels.size());
    int components = 0;
    for (int32_t start = 0; start < img.width * img.height; ++start) {
        if (!img.pixels[start] || seen[start]) {
            continue;
        }
        ++components;
        std::vector<int32_t> stack{start};
        // Pixels are marked when pushed, not when popped, so none enters the stack twice.
        seen[start] = true;
        while (!stack.empty()) {
            const int32_t p = stack.back();
            stack.pop_back();
            const int32_t x = p % img.width;
            const int32_t y = p / img.width;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int32_t q = (y + dy) * img.width + x + dx;
                    // set() has to be tested first, because q means nothing for a neighbour
                    // outside the image. With width 10, the right neighbour of (9, 0) gives q =
                    // 10, which is really (0, 1), and above the top row q is negative; set() is
                    // false for both, so seen[q] is not read.
                    if (img.set(x + dx, y + dy) && !seen[q]) {
                        seen[q] = true;
                        stack.push_back(q);
                    }
                }
            }
        }
    }
    return components;
}

// True when the background reachable from (x, y) by 4-steps touches the image border: the
// outline around (x, y) has a gap.
bool LeaksToBorder(const Image& img, int32_t x0, int32_t y0) {
    std::vector<bool> seen(img.pixels.size());
    std::vector<std::pair<int32_t, int32_t>> stack{{x0, y0}};
    // The start must lie inside the image. It is taken as background without a test, so callers
    // check separately that it is not set.
    seen[y0 * img.width + x0] = true;
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        // Returning here, before any neighbour is formed, keeps every q below in range: a pixel
        // off the border has all four neighbours inside the image.
        if (x == 0 || y == 0 || x == img.width - 1 || y == img.height - 1) {
            return true;
        }
        // Diagonal steps are left out on purpose. Two outline pixels that touch only at a corner
        // count as connected, and a diagonal step would slip between them and report a gap in a
        // closed outline.
        const int32_t next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (const auto& n : next) {
            const int32_t q = n[1] * img.width + n[0];
            if (!img.set(n[0], n[1]) && !seen[q]) {
                seen[q] = true;
                stack.push_back({n[0], n[1]});
            }
        }
    }
    return false;
}

// Checks everything an outline drawn wholly on the canvas must be, centred on (cx, cy).
void ExpectGoodOutline(const Image& img, int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
    SCOPED_TRACE("rx " + std::to_string(rx) + " ry " + std::to_string(ry));
    // A fatal failure returns from this helper only, not from the test that called it; callers
    // that want to stop have to look at the failure state themselves.
    ASSERT_TRUE(img.set(cx + rx, cy) && img.set(cx - rx, cy) && img.set(cx, cy + ry) &&
                img.set(cx, cy - ry))
        << "the four ends of the axes belong to the outline";
    EXPECT_EQ(Components8(img), 1) << "8-connected";
    EXPECT_FALSE(img.set(cx, cy));
    EXPECT_FALSE(LeaksToBorder(img, cx, cy)) << "closed";

    const double a = rx;
    const double b = ry;
    // Negative inside the ellipse, zero on it and positive outside. Both radii must be at least 1,
    // since it divides by their squares.
    const auto f = [&](double x, double y) { return x * x / (a * a) + y * y / (b * b) - 1; };
    for (int32_t y = 0; y < img.height; ++y) {
        for (int32_t x = 0; x < img.width; ++x) {
            if (!img.set(x, y)) {
                continue;
            }
            const std::string at = "pixel (" + std::to_string(x - cx) + ", " +
                                   std::to_string(y - cy) + ") from the centre";
            EXPECT_TRUE(img.set(2 * cx - x, y) && img.set(x, 2 * cy - y))
                << at << " has no mirror image";
            // One pixel wide: no pixel with both a horizontal and a vertical neighbour (such
            // an L-shaped corner could lose its middle pixel and stay connected).
            const bool horizontal = img.set(x - 1, y) || img.set(x + 1, y);
            const bool vertical = img.set(x, y - 1) || img.set(x, y + 1);
            EXPECT_FALSE(horizontal && vertical) << at << " is the corner of an L";
            // The curve crosses the pixel's horizontal or vertical centre line within half a
            // pixel of its centre.
            const double px = std::abs(x - cx);
            const double py = std::abs(y - cy);
            // A change of sign across the one-pixel span means that the curve crosses it. For r =
            // 4 the pixel (2, 3) fails along x, as f(2.5, 3) is about -0.05, but passes along y:
            // f(2, 2.5) is about -0.36 and f(2, 3.5) about 0.02. The lower end is clamped at 0
            // because f is even, so a span starting at -0.5 would be measured from a point outside
            // the innermost one.
            const bool alongX = f(std::max(0.0, px - 0.5), py) <= 0 && f(px + 0.5, py) >= 0;
            const bool alongY = f(px, std::max(0.0, py - 0.5)) <= 0 && f(px, py + 0.5) >= 0;
            EXPECT_TRUE(alongX || alongY) << at << " is more than half a pixel off the curve";
        }
    }
}

TEST(RasterCircle, EveryPixelIsWithinHalfAPixelOfTheRadiusAndSymmetricEightWays) {
    std::vector<int32_t> radii;
    for (int32_t r = 1; r <= 100; ++r) {
        radii.push_back(r);
    }
    radii.insert(radii.end(), {127, 250, 1000});
    for (const int32_t r : radii) {
        SCOPED_TRACE("r " + std::to_string(r));
        // Leaves two background pixels on every side. For r = 1 the image is 7 by 7 with its
        // centre at 3, and the outline spans columns 2 to 4.
        const int32_t c = r + 2;
        const Image img = Ellipse(2 * c + 1, 2 * c + 1, c, c, r, r);
        ExpectGoodOutline(img, c, c, r, r);
        for (int32_t y = 0; y < img.height; ++y) {
            for (int32_t x = 0; x < img.width; ++x) {
                if (img.set(x, y)) {
                    // A stricter measure than the one in ExpectGoodOutline, as it takes the true
                    // distance to the circle. For r = 4 the pixel (2, 3) lies at 3.61, which is
                    // 0.39 off.
                    EXPECT_LE(std::abs(std::hypot(x - c, y - c) - r), 0.5)
                        << "(" << x - c << ", " << y - c << ")";
                    // The image is square with its centre on the diagonal, so swapping the
                    // coordinates mirrors across that diagonal. Together with the left-right and
                    // top-bottom mirrors already checked, this gives all eight.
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
    // The canvas is 2 * r + 1 on a side, so the axis ends fall exactly on its border rows and
    // columns; a shape shifted by one pixel would be cut and fail to match.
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
    for (int32_t rx = 1; rx <= 40; ++rx) {
        // Running the full square of radii covers both orders of each pair, so wide shapes are
        // tested as well as their tall counterparts.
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
        // The centre at rx + 2 puts the outline in columns 2 to 2 * rx + 2 of 0 to 2 * rx + 4,
        // which again leaves a margin of two; the rows work the same way.
        const Image img = Ellipse(2 * rx + 5, 2 * ry + 5, rx + 2, ry + 2, rx, ry);
        ExpectGoodOutline(img, rx + 2, ry + 2, rx, ry);
        if (HasFailure()) {
            return;  // one shape's report is enough
        }
    }
}

TEST(RasterEllipse, ZeroRadiiGiveAPointOrALine) {
    // A radius of 0 flattens the ellipse into the segment between its axis ends: centre (10, 10)
    // with ry = 6 runs from (10, 4) to (10, 16). These shapes are compared with Line because
    // ExpectGoodOutline would divide by zero.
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
        // Defaults for the cases that give only a centre and radii; the first case sets its own
        // canvas size.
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
        // The large canvas is the smallest box holding both the visible canvas and the whole
        // shape, moved so that its corner is (0, 0). For centre (-10, 24) and radii 25, left is
        // -35, top -1, right 63 and bottom 49: a 99 by 51 image with the centre at (25, 25), in
        // which the visible window starts at (35, 1).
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
    // Three kinds of case: shapes that end beyond an edge, some by a single pixel (32000 - 31360 =
    // 640, and the last column is 639); curves that surround the canvas; and radii that are
    // negative or above RasterMaxRadius. With rx one above that limit and ry = 10 the curve would
    // pass through (320, 230), so an empty image there means that the whole shape was refused.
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
        // The curve test below says nothing about an empty image, so one known pixel must be set
        // first. In the first case it is -30000 + 30320 = 320.
        EXPECT_TRUE(img.set(c.ex, c.ey));
        const double a = c.rx;
        const double b = c.ry;
        const auto f = [&](double x, double y) { return x * x / (a * a) + y * y / (b * b) - 1; };
        for (int32_t y = 0; y < 480; ++y) {
            for (int32_t x = 0; x < 640; ++x) {
                if (!img.set(x, y)) {
                    continue;
                }
                const double px = std::abs(static_cast<double>(x) - c.cx);
                const double py = std::abs(static_cast<double>(y) - c.cy);
                const bool alongX = f(std::max(0.0, px - 0.5), py) <= 0 && f(px + 0.5, py) >= 0;
                const bool alongY = f(px, std::max(0.0, py - 0.5)) <= 0 && f(px, py + 0.5) >= 0;
                // Fatal, so one stray pixel ends the test instead of producing a message for each
                // of them.
                ASSERT_TRUE(alongX || alongY) << "(" << x << ", " << y << ") is off the curve";
            }
        }
    }
}

// The ball model draws a circle and erases it with the same call in colour 0: every pixel
// must come back, whatever the canvas cuts off.
TEST(RasterEllipse, DrawingTheSameShapeInTheBackgroundColourErasesItCompletely) {
    // A fixed seed and wrapping 32-bit arithmetic give the same shapes on every run, so a failure
    // can be repeated.
    uint32_t seed = 12345;
    const auto next = [&](int32_t lo, int32_t hi) {
        // Scales the seed to the range by taking the top 32 bits of a 64-bit product, which gives
        // 0 to hi - lo, so both ends can occur. The first call steps the seed to 1655067934; times
        // 761 and shifted, that is 293, and cx becomes -60 + 293 = 233.
        seed = seed * 134775813u + 1;
        return lo +
               static_cast<int32_t>((uint64_t{seed} * static_cast<uint32_t>(hi - lo + 1)) >> 32);
    };
    for (int i = 0; i < 500; ++i) {
        // Centres may lie up to 60 pixels outside the canvas and radii go up to 120, so the shapes
        // include ones that are cut off. Each draw is its own statement because the sequence
        // depends on the order of the calls.
        const int32_t cx = next(-60, 700);
        const int32_t cy = next(-60, 540);
        const int32_t rx = next(0, 120);
        // Odd rounds reuse rx and so draw circles; even rounds draw a separate ry.
        const int32_t ry = i % 2 ? rx : next(0, 120);
        Image img(640, 480);
        Canvas c = img.canvas();
        RasterEllipse(c, cx, cy, rx, ry, 9);
        // A deep copy, which the later calls through `c` do not touch.
        const Image shown = img;
        // Redrawing in another non-zero colour over the first outline shows that the set of pixels
        // depends neither on the colour nor on what the canvas already holds.
        RasterEllipse(c, cx, cy, rx, ry, 4);
        for (size_t p = 0; p < img.pixels.size(); ++p) {
            ASSERT_EQ(img.pixels[p] != 0, shown.pixels[p] != 0) << "a different pixel set";
        }
        RasterEllipse(c, cx, cy, rx, ry, 0);
        ASSERT_EQ(img.count(), 0) << "centre (" << cx << ", " << cy << ") rx " << rx << " ry " << ry
                                  << " left pixels behind";
    }
}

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
        // Swapping the ends must not move a pixel, even where the ideal line falls exactly between
        // two.
        EXPECT_TRUE(SamePixels(img, Line(41, 32, c.x2, c.y2, c.x1, c.y1)));
        EXPECT_TRUE(img.set(c.x1, c.y1) && img.set(c.x2, c.y2));
        EXPECT_EQ(Components8(img), 1);

        const bool steep = std::abs(c.y2 - c.y1) > std::abs(c.x2 - c.x1);
        const int32_t steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
        // For (3, 4) to (40, 11) there are 37 steps along x, hence 38 pixels. A single point has 0
        // steps and 1 pixel.
        EXPECT_EQ(img.count(), steps + 1);
        for (int32_t y = 0; y < img.height; ++y) {
            for (int32_t x = 0; x < img.width; ++x) {
                // With 0 steps both differences are 0, and the division for t would have no
                // meaning.
                if (!img.set(x, y) || steps == 0) {
                    continue;
                }
                // Position along the line from its major coordinate, then the ideal minor one.
                const double t =
                    steep ? double(y - c.y1) / (c.y2 - c.y1) : double(x - c.x1) / (c.x2 - c.x1);
                // On the line from (3, 4) to (40, 11), x = 10 gives t = 7 / 37 and an ideal y of
                // about 5.32, so row 5 is the only one that passes.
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
        // Same scheme as for the clipped ellipses. For (-20, 47) to (90, -3) the large image is
        // 111 by 51, the line runs from (0, 50) to (110, 0) in it, and the window starts at (20,
        // 3). A clipper that cut the ends and drew a new line between the rounded cuts would
        // change the slope and fail here.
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
    // The ends differ by 4294967295 on each axis, which does not fit in an int32_t.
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
                // At odd x the ideal lies halfway, for example 1.5 at x = 3, and this bound
                // accepts row 1 as well as row 2. The count per column below then makes sure that
                // just one of them is set.
                EXPECT_LE(std::abs(y - x / 2.0), 0.5) << "(" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(found, 1) << "column " << x;
    }

    // Lines that pass the canvas by, or lie on its far side.
    EXPECT_EQ(Line(64, 48, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN).count(), 0);
    EXPECT_EQ(Line(64, 48, INT32_MIN, -1, INT32_MAX, -1).count(), 0);
    EXPECT_EQ(Line(64, 48, 64, INT32_MIN, 64, INT32_MAX).count(), 0);
    // The bounding box of this line includes pixel (0, 0), but the line itself stays on x + y =
    // -100, so a test of the box alone would not rule it out.
    EXPECT_EQ(Line(64, 48, -100, 0, 0, -100).count(), 0);
    EXPECT_EQ(Line(64, 48, INT32_MIN, 0, INT32_MAX, 0).count(), 64);
}

}  // namespace

#ifdef __SIZEOF_INT128__
// Lines whose far ends lie anywhere in the int32 plane, through the canvas at awkward slopes:
// every pixel is the one the rounding rule gives, computed here in 128-bit arithmetic.
TEST(RasterLine, FarEndsGiveExactlyTheRoundedPixels) {
    const int32_t w = 64, h = 48;
    const auto reference = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        Image img(w, h);
        // From here on x is the longer axis: steep lines have their coordinates swapped, and are
        // swapped back when the pixel is stored.
        const bool steep = std::llabs(y2 - y1) > std::llabs(x2 - x1);
        if (steep) {
            std::swap(x1, y1);
            std::swap(x2, y2);
        }
        // Ordering the ends along the longer axis makes the result independent of direction, since
        // halves are then rounded from the same end both times.
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        // Both differences can approach 2^32, so 2 * i * dmin can approach 2^65, too much for 64
        // bits. dmaj must not be 0, so the reference does not handle single points.
        const __int128 dmaj = x2 - x1, dmin = std::llabs(y2 - y1);
        const int64_t step = y2 >= y1 ? 1 : -1;
        // Walks the canvas rather than the line, so a line billions of pixels long still takes at
        // most 64 rounds.
        for (int64_t major = 0; major < (steep ? h : w); ++major) {
            const int64_t i = major - x1;
            if (i < 0 || i > dmaj) {
                continue;
            }
            // Rounds i * dmin / dmaj to the nearest whole number, with halves going away from y1.
            // With dmaj = 4 and dmin = 1, i = 1 gives 6 / 8 = 0 and i = 2 gives 8 / 8 = 1.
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
        // Each px and py is below 48, so the chosen point stays on the canvas after the swap too.
        for (const bool steep : {false, true}) {
            // The division truncates, so the line may miss (px, py) by a fraction: 2000000000 * 7
            // / 13 becomes 1076923076. That does no harm, because the reference and the rasteriser
            // get the same rounded ends.
            int64_t x1 = c.px - c.a, y1 = c.py - c.a * c.num / c.den;
            int64_t x2 = c.px + c.b, y2 = c.py + c.b * c.num / c.den;
            if (steep) {
                std::swap(x1, y1);
                std::swap(x2, y2);
            }
            SCOPED_TRACE("(" + std::to_string(x1) + ", " + std::to_string(y1) + ") to (" +
                         std::to_string(x2) + ", " + std::to_string(y2) + ")");
            // Checked before the casts below, which would otherwise change an end that does not
            // fit and compare two different lines.
            ASSERT_TRUE(x1 >= INT32_MIN && y1 >= INT32_MIN && x2 <= INT32_MAX && y2 <= INT32_MAX &&
                        x2 >= INT32_MIN && y2 >= INT32_MIN && x1 <= INT32_MAX && y1 <= INT32_MAX);
            const Image want = reference(x1, y1, x2, y2);
            // Without this, a case that missed the canvas would pass by comparing two empty
            // images.
            EXPECT_GT(want.count(), 0);
            EXPECT_TRUE(SamePixels(Line(w, h, static_cast<int32_t>(x1), static_cast<int32_t>(y1),
                                        static_cast<int32_t>(x2), static_cast<int32_t>(y2)),
                                   want));
        }
    }
}
#endif
