#pragma once
// The ball model: one moving outline circle, its wall and collision rules, and the table of
// all balls. Ball operations draw through ball/screen.h and nothing else; a ball reaches the
// others only through the table it is given.
#include <array>
#include <cstdint>

#include "ball/real.h"

// Index of a ball in a BallTable, 1 to BallCount.
using BallIndex = uint8_t;
constexpr BallIndex BallCount = 10;

// A set of ball indices, 0 to 255: member k is bit k % 8 of byte k / 8.
class BallSet {
  public:
    bool Contains(uint8_t k) const { return (bits_[k / 8] >> (k % 8)) & 1u; }
    void Add(uint8_t k) { bits_[k / 8] = static_cast<uint8_t>(bits_[k / 8] | (1u << (k % 8))); }
    void Clear() { bits_ = {}; }
    bool Empty() const { return bits_ == std::array<uint8_t, 32>{}; }

  private:
    std::array<uint8_t, 32> bits_{};
};

class BallTable;

struct Ball {
    int16_t X;
    int16_t Y;
    uint16_t R;
    uint8_t Color;
    int8_t DX;
    int8_t DY;
    BallSet CheckedBy;  // balls that have examined this one in the current frame

    void Init(int16_t x, int16_t y, uint16_t r, uint8_t color, int8_t dx, int8_t dy);
    void Move();  // adds the step; the sums wrap in 16 bits
    void Show() const;
    void Hide(uint8_t eraseColor) const;  // the outline again, in eraseColor
    void BounceX();  // negates DX (8-bit: -128 stays -128), then steps X with it
    void BounceY();
    void CheckWalls();  // bounces off each frame line the circle touches or crosses

    Real Mass() const;
    void Collide(Ball& other);  // elastic exchange of steps with `other`
    // Meets every other ball of `balls` in index order; i is this ball's own index there.
    void CheckCollisions(BallTable& balls, BallIndex i);
};

// The table of all balls, indexed 1 to BallCount.
class BallTable {
  public:
    Ball& operator[](BallIndex i) { return balls_[i - 1]; }
    const Ball& operator[](BallIndex i) const { return balls_[i - 1]; }

  private:
    std::array<Ball, BallCount> balls_{};
};
