/*
 * Draws, erases and advances the balls of the shared table in index order.
 */
#include "app/frame.h"

#include "ball/ball.h"

void ShowBalls() {
    for (BallIndex i = 1; i <= BallCount; ++i) {
        Balls[i].Show();
    }
}

void HideBalls() {
    for (BallIndex i = 1; i <= BallCount; ++i) {
        Balls[i].Hide();
    }
}

void MoveBalls() {
    for (BallIndex i = 1; i <= BallCount; ++i) {
        Balls[i].Move();
        Balls[i].CheckWalls();
        Balls[i].CheckCollisions(i);
    }
    // Cleared only after the last ball: the marks keep a pair from being examined twice.
    for (BallIndex i = 1; i <= BallCount; ++i) {
        Balls[i].CheckedBy.Clear();
    }
}
