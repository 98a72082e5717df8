// Meetings between balls: the elastic exchange of steps and the separation of a pair.
#include "ball/ball.h"
#include "ball/distance.h"
#include "ball/wrap.h"

namespace {

// 4 pi as the nearest value with a 40-bit significand.
constexpr Real FourPi = 0x1.921fb54442p+3;

// Whether the rounded distance between the centres has reached s.
bool Apart(const Ball& a, const Ball& b, uint16_t s) {
    return RoundedDistanceReaches(SquaredDistance(a.X, a.Y, b.X, b.Y), s);
}

// What one separation round reads and changes of a pair.
struct PairState {
    int16_t ax, ay, bx, by;
    int8_t adx, ady, bdx, bdy;
    bool operator==(const PairState&) const = default;
};

PairState Save(const Ball& a, const Ball& b) {
    return {a.X, a.Y, b.X, b.Y, a.DX, a.DY, b.DX, b.DY};
}

void Restore(Ball& a, Ball& b, const PairState& s) {
    a.X = s.ax;
    a.Y = s.ay;
    b.X = s.bx;
    b.Y = s.by;
    a.DX = s.adx;
    a.DY = s.ady;
    b.DX = s.bdx;
    b.DY = s.bdy;
}

// One separation round: each ball rebounds, then steps.
PairState Next(Ball& a, Ball& b, const PairState& state) {
    Restore(a, b, state);
    a.CheckWalls();
    a.Move();
    b.CheckWalls();
    b.Move();
    return Save(a, b);
}

// Steps the pair apart, one separation round at a time, until the rounded distance reaches
// `s`. A round depends only on the pair's state, so a pair that never parts comes back to a
// state it had; the loop then stops at the first round that repeats one, leaving the pair as
// that round left it. Brent's method finds the cycle in constant memory.
void Separate(Ball& a, Ball& b, uint16_t s) {
    const PairState start = Save(a, b);

    // Walk forward until the pair parts or the hare meets the tortoise, lambda rounds apart.
    PairState tortoise = start;
    PairState hare = start;
    int64_t power = 1;
    int64_t lambda = 0;
    for (;;) {
        hare = Next(a, b, hare);
        if (Apart(a, b, s)) {
            return;
        }
        ++lambda;
        if (hare == tortoise) {
            break;
        }
        if (lambda == power) {
            tortoise = hare;
            power *= 2;
            lambda = 0;
        }
    }

    // lambda is the cycle's length. The first repeated state is where a walker lambda rounds
    // ahead of the start meets one from the start.
    PairState ahead = start;
    for (int64_t k = 0; k < lambda; ++k) {
        ahead = Next(a, b, ahead);
    }
    PairState behind = start;
    while (!(ahead == behind)) {
        ahead = Next(a, b, ahead);
        behind = Next(a, b, behind);
    }
    Restore(a, b, ahead);
}

}  // namespace

Real Ball::Mass() const {
    const Real r = R;
    return ((r * FourPi) * r) * r / 3;
}

void Ball::Collide(Ball& b) {
    const Real m1 = Mass();
    const Real m2 = b.Mass();
    const Real sum = m1 + m2;
    const Real v1x = DX;
    const Real v1y = DY;
    const Real v2x = b.DX;
    const Real v2y = b.DY;
    DX = Wrap8(Round(((m1 - m2) * v1x + (2 * m2) * v2x) / sum));
    DY = Wrap8(Round(((m1 - m2) * v1y + (2 * m2) * v2y) / sum));
    b.DX = Wrap8(Round(((m2 - m1) * v2x + (2 * m1) * v1x) / sum));
    b.DY = Wrap8(Round(((m2 - m1) * v2y + (2 * m1) * v1y) / sum));
}

void Ball::CheckCollisions(BallTable& balls, BallIndex i) {
    for (BallIndex j = 1; j <= BallCount; ++j) {
        if (j == i || CheckedBy.Contains(j)) {
            continue;
        }
        Ball& other = balls[j];
        other.CheckedBy.Add(i);
        const uint16_t s = static_cast<uint16_t>(other.R + R);
        if (!Apart(*this, other, s)) {
            Collide(other);
            Separate(*this, other, s);
        }
    }
}
