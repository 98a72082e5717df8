#pragma once
// The floating type of the collision arithmetic, and its rounding to integers.
#include <cstdint>

using Real = double;

// Nearest integer, halves away from zero, as a signed 32-bit value; `value` must lie within
// the 32-bit range. The conversion drops the fraction towards zero, and what it drops,
// `value` less the whole part, is exact in Real: the rounding away from zero is decided on it
// alone.
inline int32_t Round(Real value) {
    const int64_t whole = static_cast<int64_t>(value);
    const Real dropped = value - static_cast<Real>(whole);
    return static_cast<int32_t>(whole + (dropped >= 0.5) - (dropped <= -0.5));
}
