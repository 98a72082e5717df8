// Round: the nearest integer with halves away from zero, against the C library's rounding,
// at the halves and the values beside them, where a rounding that adds a half goes wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "ball/real.h"

namespace {

int32_t LibraryRound(Real v) {
    return static_cast<int32_t>(std::round(v));
}

TEST(RealTest, RoundAgreesWithTheLibraryAtAndBesideEveryHalf) {
    const Real inf = std::numeric_limits<Real>::infinity();
    for (int64_t k = -70000; k <= 70000; ++k) {
        const Real half = static_cast<Real>(k) + 0.5;
        for (const Real v : {static_cast<Real>(k), half, std::nextafter(half, inf),
                             std::nextafter(half, -inf), std::nextafter(static_cast<Real>(k), inf),
                             std::nextafter(static_cast<Real>(k), -inf)}) {
            ASSERT_EQ(Round(v), LibraryRound(v)) << std::hexfloat << v;
        }
    }
}

TEST(RealTest, RoundAtTheEdgesOfItsRange) {
    struct Case {
        Real value;
        int32_t want;
    };
    const Case cases[] = {
        {0.49999999999999994, 0},  // the largest below a half: adding 0.5 would give 1
        {-0.49999999999999994, 0},
        {0.5, 1},
        {-0.5, -1},
        {-0.0, 0},
        {2147483646.5, 2147483647},
        {-2147483647.5, -2147483648},
        {999999999.5, 1000000000},
        {-999999999.5, -1000000000},
        {-4.530, -5},  // the exchange of a light ball against a heavy one
        {0.470, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Round(c.value), c.want) << std::hexfloat << c.value;
    }
}

}  // namespace
