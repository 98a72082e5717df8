#pragma once
// The program's random source: a linear congruential sequence from a fixed seed, so that
// every run builds the same scene.
#include <cstdint>

class RandomSource {
  public:
    // A value in 0 .. n - 1 (0 when n is 0). Advances the seed first.
    uint16_t Random(uint16_t n) {
        seed_ = seed_ * 134775813u + 1u;
        return static_cast<uint16_t>((uint64_t{seed_} * n) >> 32);
    }
    uint32_t Seed() const { return seed_; }

  private:
    uint32_t seed_ = 0;
};
