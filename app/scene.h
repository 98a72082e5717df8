#pragma once
// The scene: the balls and the colour they are hidden with. Start-up sets it up once, after the
// graphics kernel is open, since the ranges come from the mode's size and colours; the frame
// loop (frame.h) changes it. The program and the headless replay each own one for the run.
#include <cstdint>

#include "app/random.h"
#include "ball/ball.h"

struct Scene {
    BallTable balls;
    uint8_t eraseColor = 0;  // what HideBalls draws with: the background
};

// Fills `balls` with BallCount balls: six draws from `random` per ball, ball 1 first.
void CreateScene(BallTable& balls, RandomSource& random);

// Start-up once the log file is open: the erase colour, the frame drawn in the current
// colour, then CreateScene. The program and the headless replay both start this way.
void SetUpScene(Scene& scene, RandomSource& random);
