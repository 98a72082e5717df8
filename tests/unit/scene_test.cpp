// The starting scene on the reference screen and on others.
#include <gtest/gtest.h>

#include "app/random.h"
#include "app/scene.h"
#include "ball/ball.h"
#include "platform/graph/graph.h"
#include "platform/graph/standard_mode.h"
#include "platform/memory/memory_platform.h"

namespace {

// Each test opens its own graph mode after the reset in SetUp. TearDown closes it even when a
// failed ASSERT has returned from the test body early, so no open screen is carried into the next
// test.
class SceneTest : public ::testing::Test {
  protected:
    void SetUp() override { memory_platform::Reset(); }
    void TearDown() override { CloseGraph(); }
};

struct Expected {
    int x, y, r, color, dx, dy;
};

TEST_F(SceneTest, ReferenceScreenGivesTheReferenceScene) {
    OpenGraphMode(StandardMode(640, 480, 16));
    const Expected want[BallCount] = {
        {39, 399, 20, 3, -3, 2},   {119, 185, 23, 6, -6, -1}, {524, 47, 20, 5, 6, -2},
        {219, 324, 27, 12, 3, -3}, {218, 225, 21, 4, 5, -3},  {113, 401, 24, 5, 4, 5},
        {549, 381, 24, 1, -5, -5}, {38, 280, 25, 1, 4, 1},    {442, 264, 27, 3, 3, 1},
        {404, 450, 29, 4, 3, -3},
    };
    RandomSource random;
    BallTable balls;
    CreateScene(balls, random);
    for (BallIndex i = 1; i <= BallCount; ++i) {
        const Ball& b = balls[i];
        // Balls count from 1 and rows from 0, so ball 1 is checked against want[0]: X 39, Y 399, R
        // 20.
        const Expected& w = want[i - 1];
        SCOPED_TRACE(testing::Message() << "ball " << int{i});
        EXPECT_EQ(b.X, w.x);
        EXPECT_EQ(b.Y, w.y);
        EXPECT_EQ(b.R, w.r);
        EXPECT_EQ(b.Color, w.color);
        EXPECT_EQ(b.DX, w.dx);
        EXPECT_EQ(b.DY, w.dy);
        EXPECT_TRUE(b.CheckedBy.Empty());
    }
    // The final seed pins the number of draws, six a ball for ten balls: a draw more or less would
    // show here even if every field above matched.
    EXPECT_EQ(random.Seed(), 1270000484u) << "exactly 60 draws";
}

TEST_F(SceneTest, EveryRunBuildsTheSameScene) {
    OpenGraphMode(StandardMode(640, 480, 16));
    RandomSource first;
    BallTable scene;
    CreateScene(scene, first);
    // A newly made source starts the sequence again; going on with `first` would draw later values
    // and build another scene.
    RandomSource second;
    BallTable again;
    CreateScene(again, second);
    for (BallIndex i = 1; i <= BallCount; ++i) {
        EXPECT_EQ(again[i].X, scene[i].X);
        EXPECT_EQ(again[i].Y, scene[i].Y);
        EXPECT_EQ(again[i].DX, scene[i].DX);
    }
}

// With two colours GetMaxColor() is 1, so the usual range, 1 to GetMaxColor() - 1, is empty and
// this screen needs a case of its own.
TEST_F(SceneTest, TwoColourScreenPaintsEveryBallInTheFrameColour) {
    OpenGraphMode(StandardMode(640, 200, 2));
    RandomSource random;
    BallTable balls;
    CreateScene(balls, random);
    for (BallIndex i = 1; i <= BallCount; ++i) {
        EXPECT_EQ(balls[i].Color, 1) << "ball " << int{i};
    }
}

TEST_F(SceneTest, ValuesStayInTheirRangesOnEveryUsualScreen) {
    struct Screen {
        uint16_t w, h, colors;
    };
    for (const Screen s : {Screen{640, 480, 16}, Screen{640, 350, 16}, Screen{320, 200, 4},
                           Screen{100, 100, 16}, Screen{4096, 4096, 16}}) {
        memory_platform::Reset();
        OpenGraphMode(StandardMode(s.w, s.h, s.colors));
        RandomSource random;
        BallTable balls;
        for (int run = 0; run < 50; ++run) {  // later runs see other parts of the sequence
            CreateScene(balls, random);
            for (BallIndex i = 1; i <= BallCount; ++i) {
                const Ball& b = balls[i];
                SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " ball " << int{i});
                ASSERT_GE(b.R, 20);
                ASSERT_LE(b.R, 29);
                // The bounds follow the ball's own radius: on the 100 by 100 screen a ball with R
                // 29 must have X from 30 to 70, which keeps its left edge off column 0 but lets
                // its right edge reach column 99.
                ASSERT_GE(b.X, b.R + 1);
                ASSERT_LE(b.X, GetMaxX() - b.R);
                ASSERT_GE(b.Y, b.R + 1);
                ASSERT_LE(b.Y, GetMaxY() - b.R);
                ASSERT_GE(b.Color, 1);
                ASSERT_LE(b.Color, GetMaxColor() - 1);
                ASSERT_GE(b.DX, -7);
                ASSERT_LE(b.DX, 7);
                ASSERT_GE(b.DY, -6);
                ASSERT_LE(b.DY, 5);
            }
        }
        // TearDown comes only after the last screen, so each one is closed here before the loop
        // opens the next.
        CloseGraph();
    }
}

}  // namespace
