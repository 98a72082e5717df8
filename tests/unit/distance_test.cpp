// The collision test's distance: the comparison of squares against the rounded square root it
// stands for, over every squared distance that two centres of 16-bit coordinates can have.
#include <gtest/gtest.h>

#include <cstdint>

#include "ball/distance.h"

namespace {

// The farthest two centres can be apart: opposite corners of the 16-bit plane.
constexpr int64_t LargestSquared = 2 * int64_t{65535} * 65535;

TEST(DistanceTest, SquaredDistanceIsExactAcrossThe16BitPlane) {
    EXPECT_EQ(SquaredDistance(-32768, -32768, 32767, 32767), LargestSquared);
    EXPECT_EQ(SquaredDistance(32767, -32768, -32768, 32767), LargestSquared);
    EXPECT_EQ(SquaredDistance(100, 100, 150, 108), 50 * 50 + 8 * 8);
    EXPECT_EQ(SquaredDistance(150, 108, 100, 100), 50 * 50 + 8 * 8);
    EXPECT_EQ(SquaredDistance(7, -3, 7, -3), 0);
}

// The rounded root never decreases as the squared distance grows, so the places where it
// steps up fix it everywhere: it must step from n - 1 to n between n*n - n and n*n - n + 1, for
// every n up to the largest distance, and nowhere else.
TEST(DistanceTest, TheRoundedRootStepsUpJustPastEachSquaredThreshold) {
    const int32_t largest = RoundedDistance(LargestSquared);
    EXPECT_EQ(largest, 92680);
    for (int64_t n = 1; n <= largest; ++n) {
        const int64_t threshold = n * n - n;
        ASSERT_EQ(RoundedDistance(threshold), n - 1) << "squared " << threshold;
        ASSERT_EQ(RoundedDistance(threshold + 1), n) << "squared " << threshold + 1;
    }
    // and it never reaches the next one.
    EXPECT_LE(LargestSquared, (int64_t{largest} + 1) * largest);
}

// Every whole number the test can be asked about (the sum of two 16-bit radii), at and around
// its threshold, at the nearest and the farthest centres.
TEST(DistanceTest, TheSquaredRuleAgreesWithTheRootForEveryRadiiSum) {
    for (int64_t s = 0; s <= 65535; ++s) {
        const int64_t threshold = s * s - s;
        for (const int64_t squared :
             {int64_t{0}, threshold - 1, threshold, threshold + 1, threshold + 2, LargestSquared}) {
            if (squared < 0 || squared > LargestSquared) {
                continue;
            }
            ASSERT_EQ(RoundedDistanceReaches(squared, static_cast<uint16_t>(s)),
                      RoundedDistance(squared) >= s)
                << "s " << s << ", squared " << squared;
        }
    }
}

// Near the balls' own sums (radii 20 to 29 give 40 to 58), every squared distance against
// every whole number up to twice that: the two rules give the same answer throughout.
TEST(DistanceTest, TheSquaredRuleAgreesWithTheRootOnEveryCloseApproach) {
    for (int64_t squared = 0; squared <= 120 * 120; ++squared) {
        const int32_t rounded = RoundedDistance(squared);
        for (int32_t s = 0; s <= 120; ++s) {
            ASSERT_EQ(RoundedDistanceReaches(squared, static_cast<uint16_t>(s)), rounded >= s)
                << "s " << s << ", squared " << squared;
        }
    }
}

}  // namespace
