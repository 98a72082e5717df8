// Merging the changed rectangles before the window sends them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/graph/merge_rects.h"
#include "tests/unit/support/rects.h"

namespace {

// Checks MergeOverlaps first on short lists whose result is written out exactly, then on a
// frame-like list by what must hold of any result: fewer rectangles here, no more area, and no
// pixel lost.
std::vector<PixelRect> Merged(const std::vector<PixelRect>& rects) {
    std::vector<PixelRect> out = {{1, 2, 3, 4}};  // whatever it held before goes
    MergeOverlaps(rects, out);
    return out;
}

// Pixels under two rectangles count twice, as they would be sent twice. The product is taken in 64
// bits.
int64_t Area(const std::vector<PixelRect>& rects) {
    int64_t area = 0;
    for (const PixelRect& r : rects) {
        area += int64_t{r.width} * r.height;
    }
    return area;
}

struct Case {
    const char* name;
    std::vector<PixelRect> in;
    std::vector<PixelRect> out;
};

// The ball's two boxes hold 2 * 1681 = 3362 pixels, their common box 44 * 43 = 1892. In the chain
// the outer two would need 400 for 200; joined with the middle one first, 320 replaces 340, then
// 400 replaces 420.
TEST(MergeOverlaps, MergesWhatCostsLessTogetherAndKeepsTheRestApart) {
    const std::vector<Case> cases = {
        {"a ball erased and drawn a step on",
         {{10, 10, 41, 41}, {13, 12, 41, 41}},
         {{10, 10, 44, 43}}},
        {"two balls far apart",
         {{0, 0, 20, 20}, {100, 100, 20, 20}},
         {{0, 0, 20, 20}, {100, 100, 20, 20}}},
        {"side by side on the same rows", {{0, 0, 10, 5}, {10, 0, 10, 5}}, {{0, 0, 20, 5}}},
        {"a chain that merges only after its middle",
         {{0, 0, 10, 10}, {30, 0, 10, 10}, {8, 0, 24, 10}},
         {{0, 0, 40, 10}}},
        {"empty ones dropped", {{5, 5, 0, 3}, {1, 1, 2, 2}}, {{1, 1, 2, 2}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Merged(c.in), c.out) << c.name;
    }
}

TEST(MergeOverlaps, KeepsEveryPixelAndNeverSendsMore) {
    // Ten balls' erase and draw boxes, as a frame gives them, some crossing each other.
    std::vector<PixelRect> in;
    for (int32_t k = 0; k < 10; ++k) {
        const int32_t x = 37 * k % 500;
        const int32_t y = 53 * k % 400;
        in.push_back({x, y, 30 + k, 30 + k});
        in.push_back({x + k % 4, y + 2, 30 + k, 30 + k});
    }
    const std::vector<PixelRect> out = Merged(in);
    EXPECT_LT(out.size(), in.size());
    EXPECT_LE(Area(out), Area(in));
    // The scan takes in the whole input, whose boxes reach no further than x = 373 and y = 410.
    for (int32_t y = 0; y < 480; ++y) {
        for (int32_t x = 0; x < 640; ++x) {
            if (Covered(in, x, y)) {
                ASSERT_TRUE(Covered(out, x, y)) << x << "," << y;
            }
        }
    }
}

}  // namespace
