#pragma once
// The starting scene. Called once by start-up, after the graphics kernel is open, since the
// ranges come from the mode's size and colours.
#include "app/random.h"

// Fills Balls with BallCount balls: six draws from `random` per ball, ball 1 first.
void CreateScene(RandomSource& random);
