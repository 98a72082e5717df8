/*
 * Applies each stage of a frame to balls 1 to BallCount, in index order.
 */
#include "app/frame.h"

void ShowBalls(const Scene& scene) {
    for (BallIndex i = 1; i <= BallCount; ++i) {
        scene.balls[i].Show();
    }
}

void HideBalls(const Scene& scene) {
    for (BallIndex i = 1; i <= BallCount; ++i) {
        scene.balls[i].Hide(scene.eraseColor);
    }
}

void MoveBalls(Scene& scene) {
    BallTable& balls = scene.balls;
    for (BallIndex i = 1; i <= BallCount; ++i) {
        balls[i].Move();
        balls[i].CheckWalls();
        balls[i].CheckCollisions(balls, i);
    }
    // Cleared only after the whole pass, because later balls read these marks to skip pairs
    // already examined.
    for (BallIndex i = 1; i <= BallCount; ++i) {
        balls[i].CheckedBy.Clear();
    }
}
