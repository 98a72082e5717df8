/*
 * Moves one ball, draws it and turns it back at the frame. Sums are formed in 32 bits, then
 * wrapped into the narrow fields.
 */
#include "ball/ball.h"

#include "ball/screen.h"
#include "ball/wrap.h"

void Ball::Init(int16_t x, int16_t y, uint16_t r, uint8_t color, int8_t dx, int8_t dy) {
    X = x;
    Y = y;
    R = r;
    Color = color;
    DX = dx;
    DY = dy;
    CheckedBy.Clear();
}

void Ball::Move() {
    X = Wrap16(int32_t{X} + DX);
    Y = Wrap16(int32_t{Y} + DY);
}

void Ball::Show() const {
    SetColor(Color);
    Circle(X, Y, R);
}

void Ball::Hide(uint8_t eraseColor) const {
    SetColor(eraseColor);
    Circle(X, Y, R);
}

void Ball::BounceX() {
    DX = Wrap8(-int32_t{DX});
    X = Wrap16(int32_t{X} + DX);
}

void Ball::BounceY() {
    DY = Wrap8(-int32_t{DY});
    Y = Wrap16(int32_t{Y} + DY);
}

void Ball::CheckWalls() {
    const int32_t r = R;
    const int32_t maxX = GetMaxX();
    // With GetMaxX() 639, R 20, X 620 and DX 7, 640 reaches 638: DX becomes -7 and X 613, which
    // takes back the step.
    if (X + r >= maxX - 1 || X - r <= 1) {
        BounceX();
    }
    const int32_t maxY = GetMaxY();
    if (Y + r >= maxY - 1 || Y - r <= 1) {
        BounceY();
    }
}
