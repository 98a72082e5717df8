/*
 * Draws the frame and fills the ball table from the random source. Each draw has its own
 * statement, which fixes their order; as arguments of one call they could run in any order and
 * change the scene.
 */
#include "app/scene.h"

#include "ball/ball.h"
#include "ball/wrap.h"
#include "platform/graph/graph.h"

void CreateScene(BallTable& balls, RandomSource& random) {
    for (BallIndex i = 1; i <= BallCount; ++i) {
        const uint16_t r = random.Random(10) + 20;
        // With GetMaxX() 639 and r 20 the draw is 0 to 598, so x is 21 to 619 and the circle spans
        // at most 1 to 639.
        const int32_t x = r + 1 + random.Random(Low16(int32_t{GetMaxX()} - 2 * r));
        const int32_t y = r + 1 + random.Random(Low16(int32_t{GetMaxY()} - 2 * r));
        const int32_t color = random.Random(static_cast<uint16_t>(GetMaxColor() - 1)) + 1;
        const int32_t dx = random.Random(15) - 7;
        const int32_t dy = random.Random(12) - 6;
        balls[i].Init(static_cast<int16_t>(x), static_cast<int16_t>(y), r,
                      static_cast<uint8_t>(color), static_cast<int8_t>(dx),
                      static_cast<int8_t>(dy));
    }
}

void SetUpScene(Scene& scene, RandomSource& random) {
    scene.eraseColor = 0;
    Rectangle(1, 1, GetMaxX() - 1, GetMaxY() - 1);
    CreateScene(scene.balls, random);
}
