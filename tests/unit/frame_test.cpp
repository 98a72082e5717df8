// The frame: its order of drawing and stepping, and the reference run frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/frame.h"
#include "app/random.h"
#include "app/scene.h"
#include "ball/ball.h"
#include "platform/graph/graph.h"
#include "platform/graph/standard_mode.h"
#include "platform/memory/memory_platform.h"
#include "tests/unit/support/golden.h"

namespace {

// Serves both for a ball's place and for its step (DX, DY), so that one comparison covers two
// numbers and a failure prints both.
struct Position {
    int x, y;
    bool operator==(const Position&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Position& p) {
    return os << "(" << p.x << ", " << p.y << ")";
}

// The reference scene on 640 x 480 x 16, ready for frame 1.
class FrameTest : public ::testing::Test {
  protected:
    // The tests hard-code positions and steps, so each one must start from the same scene. That is
    // why the platform is reset and a new RandomSource is built here instead of being shared.
    void SetUp() override {
        memory_platform::Reset();
        OpenGraphMode(StandardMode(640, 480, 16));
        RandomSource random;
        SetUpScene(scene, random);
    }
    void TearDown() override { CloseGraph(); }

    void RunFrames(int count) {
        for (int k = 0; k < count; ++k) {
            RunFrame(scene, [] {});
        }
    }

    static uint8_t Pixel(int x, int y) {
        // Pixels lie row by row, one byte each: (10, 478) is at 478 * 640 + 10 = 305930. Nothing
        // checks the range, so callers must pass coordinates on the screen.
        const VideoView v = GetVideoMemory();
        return v.pixels[static_cast<size_t>(y) * v.width + x];
    }

    static bool OnFrameLine(int x, int y) {
        // The range test is needed because x == 1 alone would also accept (1, 0) and (1, 479),
        // which lie outside the rectangle.
        const bool inside = x >= 1 && x <= 638 && y >= 1 && y <= 478;
        return inside && (x == 1 || x == 638 || y == 1 || y == 478);
    }

    void ExpectPositions(const Position (&want)[BallCount], const char* when) const {
        for (BallIndex i = 1; i <= BallCount; ++i) {
            // Balls count from 1 and the expected array from 0, hence i - 1.
            EXPECT_EQ((Position{balls[i].X, balls[i].Y}), want[i - 1])
                << when << ", ball " << int{i};
        }
    }

    Scene scene;
    // A reference into scene and not a copy, so the tests see each frame's changes through it at
    // once.
    BallTable& balls = scene.balls;
};

TEST_F(FrameTest, ReferenceRunAfterFramesOneAndThree) {
    int8_t dx[BallCount + 1];
    int8_t dy[BallCount + 1];
    for (BallIndex i = 1; i <= BallCount; ++i) {
        dx[i] = balls[i].DX;
        dy[i] = balls[i].DY;
    }
    RunFrames(1);
    const Position after1[BallCount] = {{36, 401},  {113, 184}, {530, 45}, {222, 321}, {223, 222},
                                        {117, 406}, {544, 376}, {42, 281}, {445, 265}, {407, 447}};
    ExpectPositions(after1, "after frame 1");
    for (BallIndex i = 1; i <= BallCount; ++i) {
        EXPECT_EQ(balls[i].DX, dx[i]) << "ball " << int{i};
        EXPECT_EQ(balls[i].DY, dy[i]) << "ball " << int{i};
    }
    // Frames go on from where the last call stopped, so two more make three. Ball 1 goes from (36,
    // 401) to (30, 405), which is two steps of (-3, 2).
    RunFrames(2);
    const Position after3[BallCount] = {{30, 405},  {101, 182}, {542, 41}, {228, 315}, {233, 216},
                                        {125, 416}, {534, 366}, {50, 283}, {451, 267}, {413, 441}};
    ExpectPositions(after3, "after frame 3");
}

TEST_F(FrameTest, FirstCollisionComesInFrameTwelveBetweenBallsSevenAndNine) {
    // Until then only walls change steps, and a wall only flips a sign.
    int magnitudes[BallCount + 1][2];
    for (BallIndex i = 1; i <= BallCount; ++i) {
        magnitudes[i][0] = std::abs(balls[i].DX);
        magnitudes[i][1] = std::abs(balls[i].DY);
    }
    for (int frame = 1; frame <= 11; ++frame) {
        RunFrames(1);
        for (BallIndex i = 1; i <= BallCount; ++i) {
            ASSERT_EQ(std::abs(balls[i].DX), magnitudes[i][0]) << "frame " << frame;
            ASSERT_EQ(std::abs(balls[i].DY), magnitudes[i][1]) << "frame " << frame;
        }
    }
    // Frame 3 left ball 7 at (534, 366), and eight steps of (-5, -5) lead to (494, 326).
    EXPECT_EQ((Position{balls[7].X, balls[7].Y}), (Position{494, 326})) << "ball 7 before 12";
    RunFrames(1);
    EXPECT_EQ((Position{balls[7].DX, balls[7].DY}), (Position{4, 2}));
    // The numbers add up as the old step followed by the new one: (494, 326) to (489, 321), then
    // (4, 2) more gives (493, 323).
    EXPECT_EQ((Position{balls[7].X, balls[7].Y}), (Position{493, 323}));
    EXPECT_EQ((Position{balls[9].DX, balls[9].DY}), (Position{-4, -4}));
}

TEST_F(FrameTest, PairMissedInFrameFortyTwoIsResolvedInFrameFortyThree) {
    RunFrames(42);
    // Ball 5's own move made the overlap after ball 3 had examined it: shown overlapping.
    EXPECT_EQ((Position{balls[3].X, balls[3].Y}), (Position{458, 81}));
    EXPECT_EQ((Position{balls[5].X, balls[5].Y}), (Position{428, 99}));
    EXPECT_EQ((Position{balls[3].DX, balls[3].DY}), (Position{-6, 2}));
    EXPECT_EQ((Position{balls[5].DX, balls[5].DY}), (Position{5, -3}));
    RunFrames(1);
    // Again the old step and then the new one: (458, 81) plus (-6, 2) is (452, 83), and plus (6,
    // -3) is (458, 80).
    EXPECT_EQ((Position{balls[3].X, balls[3].Y}), (Position{458, 80}));
    // The balls have exchanged their Y steps, 2 and -3, while each X step kept its size and
    // changed sign.
    EXPECT_EQ((Position{balls[3].DX, balls[3].DY}), (Position{6, -3}));
    EXPECT_EQ((Position{balls[5].DX, balls[5].DY}), (Position{-5, 2}));
    // Ball 5 was separated to (423, 101), then took its own step of the frame.
    EXPECT_EQ((Position{balls[5].X, balls[5].Y}), (Position{418, 103}));
}

TEST_F(FrameTest, BallsAreOnTheScreenOnlyDuringThePause) {
    int pauses = 0;
    auto pause = [&] {
        ++pauses;
        // Every ball's rightmost outline pixel is drawn, in its colour or a later ball's.
        for (BallIndex i = 1; i <= BallCount; ++i) {
            const Ball& b = balls[i];
            const int x = b.X + b.R;
            // A ball may reach past the edge. At x = 640 the index in Pixel would run on into
            // column 0 of the next row, and below the last row it would leave video memory.
            if (x >= 0 && x < 640 && b.Y >= 0 && b.Y < 480) {
                EXPECT_NE(Pixel(x, b.Y), 0) << "ball " << int{i} << " during pause " << pauses;
            }
        }
    };
    for (int frame = 0; frame < 20; ++frame) {
        RunFrame(scene, pause);
        // After the frame: nothing but what is left of the frame lines, and no marks.
        const VideoView v = GetVideoMemory();
        for (int y = 0; y < v.height; ++y) {
            for (int x = 0; x < v.width; ++x) {
                // The frame lines are left out because hiding a ball may have cut gaps into them,
                // so their pixels can be either drawn or black.
                if (!OnFrameLine(x, y)) {
                    ASSERT_EQ(Pixel(x, y), 0)
                        << "(" << x << ", " << y << ") after frame " << frame + 1;
                }
            }
        }
        for (BallIndex i = 1; i <= BallCount; ++i) {
            ASSERT_TRUE(balls[i].CheckedBy.Empty()) << "ball " << int{i};
        }
    }
    // The checks inside the lambda prove nothing if it is never called. The count shows that each
    // frame paused exactly once.
    EXPECT_EQ(pauses, 20);
}

TEST_F(FrameTest, HideLeavesGapsInTheFrameLineUnderABall) {
    // Ball 10 starts with y + r = 479: its first outline crosses the bottom line y = 478.
    const Ball b = balls[10];
    int gaps = 0;
    RunFrames(1);
    // b was copied before the frame ran, so the scan covers the columns where the first outline
    // stood and not the place the ball has moved to.
    for (int x = b.X - b.R; x <= b.X + b.R; ++x) {
        gaps += Pixel(x, 478) == 0;
    }
    EXPECT_GT(gaps, 0);
    EXPECT_EQ(Pixel(b.X - b.R - 5, 478), 15) << "the rest of the line stays";
}

// The replay without video memory moves the balls and nothing else: the same balls frame by
// frame as whole frames give, collisions and separations included, and moving draws nothing.
TEST_F(FrameTest, MovingAloneGivesTheBallsOfWholeFrames) {
    constexpr int Frames = 600;
    std::vector<Ball> whole;
    for (int frame = 0; frame < Frames; ++frame) {
        RunFrames(1);
        for (BallIndex i = 1; i <= BallCount; ++i) {
            whole.push_back(balls[i]);
        }
    }
    // The view points at live memory, so the pixels must be copied out to have something to
    // compare with after MoveBalls.
    const auto before = [] {
        const VideoView v = GetVideoMemory();
        return std::vector<uint8_t>(v.pixels, v.pixels + static_cast<size_t>(v.width) * v.height);
    }();
    MoveBalls(scene);
    const VideoView v = GetVideoMemory();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), v.pixels)) << "moving drew pixels";

    // The scene is set up again with a new RandomSource, which discards the extra move made above
    // and starts the second run from the same balls as the first.
    OpenGraphMode(StandardMode(640, 480, 16), VideoMemory::None);
    RandomSource random;
    SetUpScene(scene, random);
    for (int frame = 0; frame < Frames; ++frame) {
        MoveBalls(scene);
        for (BallIndex i = 1; i <= BallCount; ++i) {
            // The list holds BallCount entries per frame in ball order. With ten balls, ball 3 of
            // the frame with index 2 is entry 2 * 10 + 3 - 1 = 22.
            const Ball& want = whole[static_cast<size_t>(frame) * BallCount + i - 1];
            const Ball& b = balls[i];
            // ASSERT ends the test at the first difference, since one wrong position would carry
            // on into the frames after it.
            ASSERT_EQ((Position{b.X, b.Y}), (Position{want.X, want.Y}))
                << "ball " << int{i} << " after frame " << frame + 1;
            ASSERT_EQ((Position{b.DX, b.DY}), (Position{want.DX, want.DY}))
                << "ball " << int{i} << " after frame " << frame + 1;
            ASSERT_TRUE(b.CheckedBy.Empty());
        }
    }
}

TEST_F(FrameTest, ScreenDuringThePauseMatchesTheGoldenImages) {
    struct Shot {
        int frame;
        const char* name;
    };
    int frame = 0;
    for (const Shot& shot :
         {Shot{1, "frame-0001"}, Shot{43, "frame-0043"}, Shot{500, "frame-0500"}}) {
        // Runs up to just before the wanted frame, which the next line then runs with the
        // comparing pause. The three shots need 0, 41 and 456 frames here. They must be listed in
        // ascending order, because a negative count runs nothing.
        RunFrames(shot.frame - 1 - frame);
        RunFrame(scene, [&] { EXPECT_TRUE(MatchesGolden(shot.name, GetVideoMemory())); });
        frame = shot.frame;
    }
}

}  // namespace
