#pragma once
// The starting scene. Called once by start-up, after the graphics kernel is open, since the
// ranges come from the mode's size and colours.
#include "app/random.h"

// Fills Balls with BallCount balls: six draws from `random` per ball, ball 1 first.
void CreateScene(RandomSource& random);

// Start-up once the log file is open: the erase colour, the frame drawn in the current
// colour, then CreateScene. The program and the headless replay both start this way.
void SetUpScene(RandomSource& random);
