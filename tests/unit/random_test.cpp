// The random source: its sequence from the fixed seed.
#include <gtest/gtest.h>

#include "app/random.h"

namespace {

// Each seed is the last one times 134775813 plus 1, modulo 2^32, and the value is seed * n / 2^32
// rounded down: 134775814 * 599 / 2^32 gives 18.
TEST(RandomTest, FirstDrawsOfARunFollowTheSequence) {
    struct Draw {
        uint16_t n;
        uint32_t seed;
        uint16_t value;
    };
    // Ball 1's six draws on the 640 x 480 x 16 screen.
    const Draw draws[] = {
        {10, 1u, 0},         {599, 134775814u, 18}, {439, 3698175007u, 378},
        {14, 870078620u, 2}, {15, 1172187917u, 4},  {12, 2884733762u, 8},
    };
    RandomSource random;
    EXPECT_EQ(random.Seed(), 0u);
    for (const Draw& d : draws) {
        const uint16_t value = random.Random(d.n);
        EXPECT_EQ(random.Seed(), d.seed) << "Random(" << d.n << ")";
        EXPECT_EQ(value, d.value) << "Random(" << d.n << ")";
    }
}

TEST(RandomTest, ValuesUseTheTopBitsOfTheProductAndStayInRange) {
    RandomSource random;
    // A range of 0 gives 0 but still advances the seed, so such a call shifts all later draws.
    EXPECT_EQ(random.Random(0), 0);  // seed 1
    EXPECT_EQ(random.Seed(), 1u);
    uint16_t largest = 0;
    for (int k = 0; k < 100000; ++k) {
        // The seed is below 2^32, so the scaled value can reach 65534 but not n itself.
        const uint16_t v = random.Random(65535);
        ASSERT_LT(v, 65535);
        largest = std::max(largest, v);
    }
    EXPECT_GT(largest, 65000) << "the whole range is reached";
}

}  // namespace
