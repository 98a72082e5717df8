// A rectangle less others: exactly its pixels none of the others holds, in pieces apart.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/wayland/uncovered.h"

namespace {

bool Holds(const PixelRect& r, int32_t x, int32_t y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Every pixel of a 24 x 24 field: in the pieces once exactly when in `rect` and in no cover
// rectangle; never outside `rect`.
void ExpectExactly(const PixelRect& rect, const std::vector<PixelRect>& cover) {
    std::vector<PixelRect> pieces;
    AppendUncovered(rect, cover, pieces);
    for (int32_t y = -2; y < 22; ++y) {
        for (int32_t x = -2; x < 22; ++x) {
            bool covered = false;
            for (const PixelRect& c : cover) {
                covered = covered || Holds(c, x, y);
            }
            int held = 0;
            for (const PixelRect& p : pieces) {
                held += Holds(p, x, y) ? 1 : 0;
            }
            ASSERT_EQ(held, Holds(rect, x, y) && !covered ? 1 : 0)
                << "pixel " << x << "," << y << " of " << rect.x << "," << rect.y << " "
                << rect.width << "x" << rect.height << " less " << cover.size();
        }
    }
}

TEST(Uncovered, EachShapeOfOverlap) {
    const PixelRect rect{4, 4, 10, 8};
    const std::vector<std::vector<PixelRect>> covers = {
        {},                                           // nothing covers it
        {{0, 0, 20, 20}},                             // all of it
        {{16, 0, 3, 3}},                              // apart from it
        {{0, 0, 6, 6}},                               // a corner
        {{6, 0, 3, 20}},                              // a band across
        {{6, 6, 3, 3}},                               // a hole inside: four pieces
        {{4, 4, 10, 8}},                              // itself
        {{0, 0, 8, 20}, {8, 0, 12, 20}},              // two halves together
        {{5, 5, 4, 4}, {7, 7, 4, 4}, {2, 9, 14, 1}},  // overlapping holes
    };
    for (const auto& cover : covers) {
        ExpectExactly(rect, cover);
    }
    std::vector<PixelRect> out{{1, 1, 1, 1}};
    AppendUncovered({0, 0, 0, 5}, {}, out);
    EXPECT_EQ(out.size(), 1u) << "an empty rectangle adds nothing; what was there stays";
}

TEST(Uncovered, RandomCoversLeaveExactlyTheRest) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> at(0, 15);
    std::uniform_int_distribution<int32_t> size(0, 9);
    for (int trial = 0; trial < 300; ++trial) {
        const PixelRect rect{at(random), at(random), size(random), size(random)};
        std::vector<PixelRect> cover(static_cast<size_t>(trial % 6));
        for (PixelRect& c : cover) {
            c = {at(random), at(random), size(random), size(random)};
        }
        ExpectExactly(rect, cover);
    }
}

}  // namespace
