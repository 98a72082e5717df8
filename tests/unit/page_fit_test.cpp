// The page's rule of where and how large it shows the picture.
#include "platform/web/page_fit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

void PrintTo(const PagePlacement& p, std::ostream* os) {
    *os << "{" << p.shown.x << ", " << p.shown.y << ", " << p.shown.width << " x " << p.shown.height
        << ", " << static_cast<int>(p.scaling) << "}";
}

namespace {

TEST(PageFit, WholeMultiplesUnlessTheyLeaveMuchOfAHighDensityStageEmpty) {
    using enum PageScaling;
    struct Case {
        int32_t w, h;
        double ratio;
        PagePlacement want;
    };
    const Case cases[] = {
        // A desktop: whole multiples at any size, however much they leave empty.
        {800, 560, 1, {{80, 40, 640, 480}, Whole}},
        {1270, 2400, 1.5, {{315, 960, 640, 480}, Whole}},
        {1920, 1040, 1, {{320, 40, 1280, 960}, Whole}},
        // High density where the multiple fills most of it: a laptop, a tablet.
        {2880, 1690, 2, {{480, 125, 1920, 1440}, Whole}},
        {1536, 1900, 2, {{128, 470, 1280, 960}, Whole}},
        // A phone held upright at ratio 3: one multiple would be 55 % of its width.
        {1170, 2400, 3, {{0, 761, 1170, 877}, Nearest}},
        {1170, 2400, 2, {{0, 761, 1170, 877}, Nearest}},
        // Held sideways, two multiples fill most of it.
        {2532, 1086, 3, {{626, 63, 1280, 960}, Whole}},
        // Four fifths exactly still take the multiple; a pixel more does not.
        {800, 2000, 2, {{80, 760, 640, 480}, Whole}},
        {801, 2000, 2, {{0, 700, 801, 600}, Nearest}},
        // Too small for it once, at any ratio: shrunk.
        {600, 400, 1, {{33, 0, 533, 400}, Shrunk}},
        {600, 400, 3, {{33, 0, 533, 400}, Shrunk}},
        // No stage.
        {0, 800, 3, {{0, 0, 0, 0}, Whole}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceOnPage(c.w, c.h, 640, 480, c.ratio), c.want)
            << c.w << " x " << c.h << " at " << c.ratio;
    }
}

TEST(PageFit, TheNearestScaleIsLargerThanTheWholeMultipleAndInsideTheStage) {
    for (int32_t w = 640; w <= 2000; w += 7) {
        for (const int32_t h : {480, 700, 1500, 2600}) {
            const PagePlacement p = PlaceOnPage(w, h, 640, 480, 3);
            const PixelRect& s = p.shown;
            ASSERT_TRUE(s.x >= 0 && s.y >= 0 && s.x + s.width <= w && s.y + s.height <= h)
                << w << " x " << h;
            if (p.scaling == PageScaling::Nearest) {
                const int32_t whole = FitScale(w, h, 640, 480) * 640;
                EXPECT_GT(s.width * 4, whole * 5) << w << " x " << h;
                // The picture's shape within a device pixel.
                EXPECT_LE(std::abs(s.width * 480 - s.height * 640), 640) << w << " x " << h;
            }
        }
    }
}

}  // namespace
