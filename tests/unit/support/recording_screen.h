#pragma once
// A screen for the ball model's tests: it answers GetMaxX and GetMaxY with what the test set
// and records every SetColor and Circle call.
#include <cstdint>
#include <vector>

namespace recording_screen {

struct Call {
    enum Kind { SetColor, Circle } kind;
    int32_t a, b, c;  // SetColor: colour; Circle: x, y, r
    bool operator==(const Call&) const = default;
};

void Reset(int16_t maxX = 639, int16_t maxY = 479);
const std::vector<Call>& Calls();

}  // namespace recording_screen
