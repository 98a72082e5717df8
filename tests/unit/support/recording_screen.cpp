/*
 * Backs the screen functions with plain variables: size queries return what Reset last stored, and
 * each drawing call appends one entry to a shared list, in call order, until Reset empties it.
 */
#include "tests/unit/support/recording_screen.h"

#include "ball/screen.h"

namespace recording_screen {
namespace {

int16_t screenMaxX = 639;
int16_t screenMaxY = 479;
std::vector<Call> calls;

}  // namespace

void Reset(int16_t maxX, int16_t maxY) {
    screenMaxX = maxX;
    screenMaxY = maxY;
    calls.clear();
}

const std::vector<Call>& Calls() {
    return calls;
}

}  // namespace recording_screen

using namespace recording_screen;

int16_t GetMaxX() {
    return screenMaxX;
}
int16_t GetMaxY() {
    return screenMaxY;
}
void SetColor(uint16_t c) {
    // Unused fields stay zero so that the defaulted == ignores them.
    calls.push_back({Call::SetColor, c, 0, 0});
}
void Circle(int16_t x, int16_t y, uint16_t r) {
    calls.push_back({Call::Circle, x, y, r});
}
