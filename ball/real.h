#pragma once
// The floating type of the collision arithmetic, and its rounding to integers.
#include <cmath>
#include <cstdint>

using Real = double;

// Nearest integer, halves away from zero, as a signed 32-bit value.
inline int32_t Round(Real value) {
    return static_cast<int32_t>(std::round(value));
}
