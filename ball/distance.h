#pragma once
// The collision test's distance between two centres: the square root of the squared distance,
// rounded to the nearest integer (halves away from zero), and only ever compared with a whole
// number. The collision pass and the separation loop (collide.cpp) ask it once per pair and
// once per separation round.
#include <cmath>
#include <cstdint>

#include "ball/real.h"

// The squared distance between (ax, ay) and (bx, by). Each difference is below 2^16 in
// magnitude, so the sum is below 2^33: exact in 64-bit integers, and exact in any floating
// format with a significand of 33 bits or more.
inline int64_t SquaredDistance(int16_t ax, int16_t ay, int16_t bx, int16_t by) {
    const int64_t dx = int64_t{ax} - bx;
    const int64_t dy = int64_t{ay} - by;
    return dy * dy + dx * dx;
}

// The rounded distance itself, as the test is defined: the root of the squared distance in
// Real, then Round.
inline int32_t RoundedDistance(int64_t squared) {
    return Round(std::sqrt(static_cast<Real>(squared)));
}

// RoundedDistance(squared) >= s, without the root. For s >= 1, Round(r) >= s exactly when
// r >= s - 1/2, that is when squared >= s*s - s + 1/4, or, squared being whole, squared >
// s*s - s. A computed root cannot fall on the other side of s - 1/2 than the exact one: the
// whole number nearest to (s - 1/2)^2 is 1/4 away from it, which keeps its root at least
// 1 / (8 * 2^16.5), about 1.3e-6, from s - 1/2, while a root below 2^17 that is within a few
// units in its last place is off by at most about 2^-21 (5e-7) with a 40-bit significand, and
// far less with a 53-bit one.
inline bool RoundedDistanceReaches(int64_t squared, uint16_t s) {
    return s == 0 || squared > int64_t{s} * s - s;
}
