// The per-ball operations: construction, stepping, drawing calls and the frame-line rebounds.
#include <gtest/gtest.h>

#include "ball/ball.h"
#include "tests/unit/support/recording_screen.h"

namespace {

using recording_screen::Call;

// The step comes before the colour here, while Init takes the colour before the step, so arguments
// can't be copied from one call to the other unchanged.
Ball MakeBall(int16_t x, int16_t y, uint16_t r, int8_t dx, int8_t dy, uint8_t color = 3) {
    Ball b;
    b.Init(x, y, r, color, dx, dy);
    return b;
}

class BallTest : public ::testing::Test {
  protected:
    // CheckWalls reads the screen size, so each test starts from the same largest coordinates, 639
    // and 479; a test that needs another size calls Reset again.
    void SetUp() override { recording_screen::Reset(639, 479); }
};

TEST_F(BallTest, InitStoresEveryFieldAndEmptiesTheMarks) {
    Ball b;
    // Marks set before Init make the Empty check below prove that Init clears them, not just that
    // a new ball has none.
    b.CheckedBy.Add(4);
    b.CheckedBy.Add(255);
    b.Init(-5, 470, 29, 14, -128, 127);
    EXPECT_EQ(b.X, -5);
    EXPECT_EQ(b.Y, 470);
    EXPECT_EQ(b.R, 29);
    EXPECT_EQ(b.Color, 14);
    EXPECT_EQ(b.DX, -128);
    EXPECT_EQ(b.DY, 127);
    EXPECT_TRUE(b.CheckedBy.Empty());
}

TEST_F(BallTest, BallSetKeepsEachMemberInItsOwnBit) {
    BallSet set;
    // 7 and 8 lie on either side of a byte boundary, and 0 and 255 are the ends of the index
    // range.
    for (int k : {0, 7, 8, 9, 10, 200, 255}) {
        set.Add(static_cast<uint8_t>(k));
    }
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int k = 0; k < 256; ++k) {
        const bool member = k == 0 || k == 7 || k == 8 || k == 9 || k == 10 || k == 200 || k == 255;
        EXPECT_EQ(set.Contains(static_cast<uint8_t>(k)), member) << "k = " << k;
    }
    set.Clear();
    EXPECT_TRUE(set.Empty());
}

TEST_F(BallTest, MoveSignExtendsTheStepAndWrapsIn16Bits) {
    struct Case {
        int16_t x, y;
        int8_t dx, dy;
        int16_t wantX, wantY;
    };
    // Worked in 16 bits: 32767 + 1 comes out as -32768, and 32760 + 127 = 32887 becomes 32887 -
    // 65536 = -32649.
    const Case cases[] = {
        {100, 200, -7, 5, 93, 205},
        {32767, -32768, 1, -1, -32768, 32767},
        {32760, 0, 127, -128, -32649, -128},
    };
    for (const Case& c : cases) {
        Ball b = MakeBall(c.x, c.y, 20, c.dx, c.dy);
        b.Move();
        // The braces widen the int8_t, which a stream would otherwise print as a character.
        EXPECT_EQ(b.X, c.wantX) << "from x " << c.x << " dx " << int{c.dx};
        EXPECT_EQ(b.Y, c.wantY) << "from y " << c.y << " dy " << int{c.dy};
    }
}

TEST_F(BallTest, BounceNegatesInEightBitsThenStepsWithTheNewStep) {
    Ball b = MakeBall(300, 200, 20, 5, -6);
    b.BounceX();
    EXPECT_EQ(b.DX, -5);
    EXPECT_EQ(b.X, 295);
    b.BounceY();
    EXPECT_EQ(b.DY, 6);
    EXPECT_EQ(b.Y, 206);

    // -128 has no positive counterpart in 8 bits: its negation, 128, wraps back to -128. The ball
    // therefore keeps its direction and goes on from 300 to 172.
    Ball edge = MakeBall(300, 200, 20, -128, -128);
    edge.BounceX();
    edge.BounceY();
    EXPECT_EQ(edge.DX, -128);
    EXPECT_EQ(edge.DY, -128);
    EXPECT_EQ(edge.X, 172);
    EXPECT_EQ(edge.Y, 72);
}

TEST_F(BallTest, ShowAndHideDrawTheSameOutlineInTheirColours) {
    const Ball b = MakeBall(39, 399, 20, -3, 2, 11);
    // Show uses the ball's own colour, 11, and Hide the one it is given. The colour must be set
    // before each circle, so the order of the calls is compared too.
    b.Show();
    b.Hide(0);
    b.Hide(7);
    const std::vector<Call> want = {
        {Call::SetColor, 11, 0, 0},  {Call::Circle, 39, 399, 20}, {Call::SetColor, 0, 0, 0},
        {Call::Circle, 39, 399, 20}, {Call::SetColor, 7, 0, 0},   {Call::Circle, 39, 399, 20},
    };
    EXPECT_EQ(recording_screen::Calls(), want);
}

// One frame's Move followed by CheckWalls, on the 640 x 480 screen (frame lines at x = 1,
// x = 638, y = 1, y = 478).
struct WallCase {
    const char* name;
    int16_t x, y;
    uint16_t r;
    int8_t dx, dy;
    int16_t wantX, wantY;
    int8_t wantDX, wantDY;
};

TEST_F(BallTest, MoveThenCheckWallsRebounds) {
    // A bounce steps back by the reversed step, which undoes the Move before it. In the first case
    // 600 + 9 + 29 = 638 touches the line, so x returns to 600 with step -9; with step 8 the edge
    // stops at 637 and the move stands.
    const WallCase cases[] = {
        {"reaches the right line and is taken back", 600, 200, 29, 9, 0, 600, 200, -9, 0},
        {"stops one pixel short of the right line", 600, 200, 29, 8, 0, 608, 200, 8, 0},
        {"x - r = 1 after the step bounces", 25, 200, 20, -4, 0, 25, 200, 4, 0},
        {"x - r = 2 after the step does not", 26, 200, 20, -4, 0, 22, 200, -4, 0},
        {"y - r = 1 after the step bounces", 300, 25, 20, 0, -4, 300, 25, 0, 4},
        {"y - r = 2 after the step does not", 300, 26, 20, 0, -4, 300, 22, 0, -4},
        {"bottom line", 300, 450, 24, 0, 5, 300, 450, 0, -5},
        {"a corner bounces on both axes", 610, 451, 27, 2, 1, 610, 451, -2, -1},
        {"still in the wall zone keeps x and its step", 20, 200, 20, 0, 0, 20, 200, 0, 0},
        {"moving away but still in the zone bounces", 15, 200, 20, 3, 0, 15, 200, -3, 0},
    };
    for (const WallCase& c : cases) {
        Ball b = MakeBall(c.x, c.y, c.r, c.dx, c.dy);
        b.Move();
        b.CheckWalls();
        EXPECT_EQ(b.X, c.wantX) << c.name;
        EXPECT_EQ(b.Y, c.wantY) << c.name;
        EXPECT_EQ(b.DX, c.wantDX) << c.name;
        EXPECT_EQ(b.DY, c.wantDY) << c.name;
    }
}

// Either direction leaves the ball in the zone: 15 + 3 - 20 = -2, and on the next frame 15 - 3 -
// 20 = -8. Both are at most 1, so every frame bounces, putting x back at 15 and flipping the step.
TEST_F(BallTest, BallDeepInAWallZoneStaysAndItsStepAlternates) {
    Ball b = MakeBall(15, 200, 20, 3, 0);  // x - r = -5
    int8_t want = -3;
    for (int frame = 1; frame <= 6; ++frame) {
        b.Move();
        b.CheckWalls();
        EXPECT_EQ(b.X - b.R, -5) << "frame " << frame;
        EXPECT_EQ(b.DX, want) << "frame " << frame;
        want = static_cast<int8_t>(-want);
    }
}

// The sums here are 32000 + 1000 = 33000, which 16 bits would hold as -32536, and -32000 - 1000 =
// -33000, which they would hold as 32536.
TEST_F(BallTest, WallTestsAreWidenedTo32Bits) {
    // In 16 bits x + r would wrap negative and x - r positive; neither may hide the wall.
    Ball far = MakeBall(32000, 200, 1000, 5, 0);
    far.CheckWalls();
    EXPECT_EQ(far.DX, -5);

    Ball left = MakeBall(-32000, 200, 1000, 5, 0);
    left.CheckWalls();
    EXPECT_EQ(left.DX, -5);

    // Read as int16 this radius would be -1 and touch nothing. Widened, it reaches both opposite
    // walls at once, yet the step must turn only once per axis: a second reversal would restore 1.
    Ball big = MakeBall(320, 240, 65535, 1, 1);  // a radius past int16 still reaches the walls
    big.CheckWalls();
    EXPECT_EQ(big.DX, -1);
    EXPECT_EQ(big.DY, -1);
}

TEST_F(BallTest, CheckWallsReadsTheScreenSize) {
    // With the fixture's 639 by 479 screen neither move below would come near a line, so the
    // bounce shows that the size is read at the time of the call.
    recording_screen::Reset(99, 79);  // frame lines at x = 98 and y = 78
    Ball b = MakeBall(70, 50, 20, 0, 0);
    b.DX = 7;
    b.DY = 7;
    b.Move();  // 77 + 20 = 97: clear; 57 + 20 = 77: clear
    b.CheckWalls();
    EXPECT_EQ(b.DX, 7);
    EXPECT_EQ(b.DY, 7);
    b.Move();  // 84 + 20 = 104 >= 98; 64 + 20 = 84 >= 78
    b.CheckWalls();
    EXPECT_EQ(b.DX, -7);
    EXPECT_EQ(b.DY, -7);
    // The bounce took back the second move, so the ball is where the first one left it.
    EXPECT_EQ(b.X, 77);
    EXPECT_EQ(b.Y, 57);
}

}  // namespace
