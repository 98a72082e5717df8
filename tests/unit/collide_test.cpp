// Meetings between balls: masses, the elastic exchange, the rounded distance test, the
// separation loop and its end, and the once-per-frame marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ball/ball.h"
#include "tests/unit/support/recording_screen.h"

namespace {

// Puts every ball far from the others and from the walls, at rest, so that a test only has
// to place the balls it is about.
void ParkAllBalls(BallTable& balls) {
    for (BallIndex i = 1; i <= BallCount; ++i) {
        balls[i].Init(static_cast<int16_t>(40 + 60 * (i - 1)), 440, 20, 1, 0, 0);
    }
}

class CollideTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recording_screen::Reset(639, 479);
        ParkAllBalls(balls);
    }

    BallTable balls;
};

struct Step {
    int dx, dy;
    bool operator==(const Step&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Step& s) {
    return os << "(" << s.dx << ", " << s.dy << ")";
}
Step StepOf(const Ball& b) {
    return {b.DX, b.DY};
}

TEST_F(CollideTest, MassIsTheVolumeOfTheSphere) {
    Ball b;
    b.Init(0, 0, 20, 1, 0, 0);
    EXPECT_NEAR(b.Mass(), 33510.32, 0.005);
    b.Init(0, 0, 29, 1, 0, 0);
    EXPECT_NEAR(b.Mass(), 102160.40, 0.005);
    // Every mass of the radius range is within 1e-9 of 4/3 pi r^3.
    for (uint16_t r = 20; r <= 29; ++r) {
        b.Init(0, 0, r, 1, 0, 0);
        EXPECT_NEAR(b.Mass() / (4.0 / 3.0 * std::acos(-1.0) * r * r * r), 1.0, 1e-9) << r;
    }
}

TEST_F(CollideTest, CollideExchangesStepsByTheElasticLaw) {
    struct Case {
        const char* name;
        uint16_t ra;
        Step a;
        uint16_t rb;
        Step b;
        Step wantA, wantB;
    };
    const Case cases[] = {
        {"light against heavy, halves rounded away from zero",
         20,
         {3, 0},
         29,
         {-2, 0},
         {-5, 0},
         {0, 0}},
        {"the first collision of the reference run", 24, {-5, -5}, 27, {3, 1}, {4, 2}, {-4, -4}},
        {"a receding pair is exchanged too", 20, {-6, -9}, 23, {11, 6}, {15, 9}, {-2, -6}},
        {"equal radii swap", 25, {3, -4}, 25, {-7, 2}, {-7, 2}, {3, -4}},
        {"results outside 8 bits keep their low 8 bits",
         20,
         {127, -128},
         29,
         {-128, 127},
         {-1, 0},
         {-2, 1}},
    };
    for (const Case& c : cases) {
        balls[1].Init(100, 100, c.ra, 1, static_cast<int8_t>(c.a.dx), static_cast<int8_t>(c.a.dy));
        balls[2].Init(120, 100, c.rb, 2, static_cast<int8_t>(c.b.dx), static_cast<int8_t>(c.b.dy));
        balls[1].Collide(balls[2]);
        EXPECT_EQ(StepOf(balls[1]), c.wantA) << c.name;
        EXPECT_EQ(StepOf(balls[2]), c.wantB) << c.name;
        EXPECT_EQ(balls[1].X, 100) << c.name << ": positions are not changed";
        EXPECT_EQ(balls[2].X, 120) << c.name;
    }
}

TEST_F(CollideTest, OverlapIsJudgedOnTheRoundedDistance) {
    struct Case {
        const char* name;
        int16_t bx, by;
        bool collides;
    };
    // Ball 1 at (100, 100), radius 25; ball 2 radius 26: s = 51.
    const Case cases[] = {
        {"50 and 8 apart: exact 50.64 rounds to 51", 150, 108, false},
        {"50 and 7 apart: exact 50.49 rounds to 50", 150, 107, true},
        {"exactly the radii sum apart", 151, 100, false},
        {"one less than the radii sum", 150, 100, true},
        {"far apart", 300, 300, false},
        {"the same centre", 100, 100, true},
    };
    for (const Case& c : cases) {
        ParkAllBalls(balls);
        balls[1].Init(100, 100, 25, 1, 2, 0);
        balls[2].Init(c.bx, c.by, 26, 2, -2, 0);
        balls[1].CheckCollisions(balls, 1);
        const bool exchanged = balls[1].DX != 2;
        EXPECT_EQ(exchanged, c.collides) << c.name;
    }
}

TEST_F(CollideTest, OneSeparationRoundPartsThePair) {
    struct Place {
        int x, y, dx, dy;
        bool operator==(const Place&) const = default;
    };
    struct Case {
        const char* name;
        BallIndex i, j;
        uint16_t ri, rj;
        Place before_i, before_j, after_i, after_j;
    };
    const Case cases[] = {
        {"the first collision of the reference run",
         7,
         9,
         24,
         27,
         {489, 321, -5, -5},
         {475, 275, 3, 1},
         {493, 323, 4, 2},
         {471, 271, -4, -4}},
        {"a receding pair, turned towards each other first",
         1,
         2,
         20,
         23,
         {602, 345, -6, -9},
         {581, 380, 11, 6},
         {617, 354, 15, 9},
         {579, 374, -2, -6}},
    };
    for (const Case& c : cases) {
        ParkAllBalls(balls);
        const auto init = [this](BallIndex k, uint16_t r, const Place& p) {
            balls[k].Init(static_cast<int16_t>(p.x), static_cast<int16_t>(p.y), r, 1,
                          static_cast<int8_t>(p.dx), static_cast<int8_t>(p.dy));
        };
        const auto place = [this](BallIndex k) {
            return Place{balls[k].X, balls[k].Y, balls[k].DX, balls[k].DY};
        };
        init(c.i, c.ri, c.before_i);
        init(c.j, c.rj, c.before_j);
        balls[c.i].CheckCollisions(balls, c.i);
        EXPECT_TRUE(place(c.i) == c.after_i) << c.name << ": ball " << int{c.i};
        EXPECT_TRUE(place(c.j) == c.after_j) << c.name << ": ball " << int{c.j};
    }
}

TEST_F(CollideTest, EveryPartnerIsMarkedAndEachPairIsExaminedOncePerFrame) {
    balls[1].Init(200, 200, 25, 1, 4, 0);
    balls[2].Init(230, 200, 25, 2, -4, 0);  // overlapping ball 1
    balls[1].CheckCollisions(balls, 1);
    for (BallIndex j = 2; j <= BallCount; ++j) {
        EXPECT_TRUE(balls[j].CheckedBy.Contains(1)) << "ball " << int{j};
    }
    EXPECT_FALSE(balls[1].CheckedBy.Contains(1));
    const Step after1 = StepOf(balls[1]);
    const Step after2 = StepOf(balls[2]);
    EXPECT_EQ(after1, (Step{-4, 0}));

    // Put them back on top of each other: ball 2's pass must not look at ball 1 again.
    balls[2].X = balls[1].X;
    balls[2].CheckCollisions(balls, 2);
    EXPECT_EQ(StepOf(balls[1]), after1);
    EXPECT_EQ(StepOf(balls[2]), after2);
    EXPECT_FALSE(balls[1].CheckedBy.Contains(2)) << "ball 2 skipped ball 1";

    // Once the marks are emptied, the next frame examines the pair again.
    for (BallIndex i = 1; i <= BallCount; ++i) {
        balls[i].CheckedBy.Clear();
    }
    balls[1].CheckCollisions(balls, 1);
    EXPECT_NE(StepOf(balls[1]), after1);
}

TEST_F(CollideTest, PairThatCanNeverPartEndsItsLoopAndThePassGoesOn) {
    // Two equal balls at rest on top of each other: every round leaves them where they are.
    balls[1].Init(300, 200, 25, 1, 0, 0);
    balls[2].Init(310, 200, 25, 2, 0, 0);
    // A third ball overlapping ball 1, moving away: the pass must still reach it.
    balls[3].Init(300, 240, 20, 3, 0, 3);
    balls[1].CheckCollisions(balls, 1);
    EXPECT_EQ(balls[1].X, 300);
    EXPECT_EQ(balls[2].X, 310);
    EXPECT_TRUE(balls[3].CheckedBy.Contains(1));
    EXPECT_NE(StepOf(balls[3]), (Step{0, 3})) << "the pass went on to ball 3 and exchanged";
}

TEST_F(CollideTest, PairHeldInAWallZoneCyclesBackToItsStartAndStops) {
    // Both deep in the left wall zone: the wall reverses their steps every round, so they
    // swing between two states and never part.
    balls[1].Init(10, 200, 20, 1, 3, 0);
    balls[2].Init(15, 200, 20, 2, 3, 0);
    balls[1].CheckCollisions(balls, 1);
    EXPECT_EQ(balls[1].X, 10);
    EXPECT_EQ(balls[2].X, 15);
    EXPECT_EQ(StepOf(balls[1]), (Step{3, 0}));
    EXPECT_EQ(StepOf(balls[2]), (Step{3, 0}));
}

// The separation loop written the obvious way: remember every state since the exchange and
// stop at the first that comes back. The real loop must end every pair in the same state.
struct PairState {
    int16_t ax, ay, bx, by;
    int8_t adx, ady, bdx, bdy;
    bool operator==(const PairState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const PairState& s) {
    return os << "a (" << s.ax << ", " << s.ay << ") step (" << int{s.adx} << ", " << int{s.ady}
              << "), b (" << s.bx << ", " << s.by << ") step (" << int{s.bdx} << ", " << int{s.bdy}
              << ")";
}

PairState Save(const Ball& a, const Ball& b) {
    return {a.X, a.Y, b.X, b.Y, a.DX, a.DY, b.DX, b.DY};
}

int32_t RoundedDistance(const Ball& a, const Ball& b) {
    const double dx = a.X - b.X;
    const double dy = a.Y - b.Y;
    return static_cast<int32_t>(std::round(std::sqrt(dy * dy + dx * dx)));
}

// Returns true when the pair stopped on a repeated state rather than by parting.
bool NaiveSeparate(Ball& a, Ball& b) {
    const int32_t s = a.R + b.R;
    std::vector<PairState> seen{Save(a, b)};
    for (;;) {
        a.CheckWalls();
        a.Move();
        b.CheckWalls();
        b.Move();
        if (RoundedDistance(a, b) >= s) {
            return false;
        }
        const PairState now = Save(a, b);
        if (std::find(seen.begin(), seen.end(), now) != seen.end()) {
            return true;
        }
        seen.push_back(now);
    }
}

TEST_F(CollideTest, SeparationEndsWhereTheFirstRepeatedStateIs) {
    recording_screen::Reset(159, 119);  // a small screen: many pairs are pinned by the walls
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 8) % n);
    };
    int overlapping = 0;
    int cycled = 0;
    for (int trial = 0; trial < 5000; ++trial) {
        ParkAllBalls(balls);
        for (BallIndex i = 3; i <= BallCount; ++i) {
            balls[i].X = 5000;  // out of everyone's way
        }
        const auto step = [&] { return static_cast<int8_t>(next(9) - 4); };
        const uint16_t ra = static_cast<uint16_t>(20 + next(10));
        const uint16_t rb = static_cast<uint16_t>(20 + next(10));
        const int16_t ax = static_cast<int16_t>(next(160));
        const int16_t ay = static_cast<int16_t>(next(120));
        const int16_t bx = static_cast<int16_t>(ax + next(41) - 20);
        const int16_t by = static_cast<int16_t>(ay + next(41) - 20);
        balls[1].Init(ax, ay, ra, 1, step(), step());
        balls[2].Init(bx, by, rb, 2, step(), step());
        const Ball a0 = balls[1];
        const Ball b0 = balls[2];

        if (RoundedDistance(a0, b0) >= a0.R + b0.R) {
            continue;
        }
        ++overlapping;
        balls[1].Collide(balls[2]);
        cycled += NaiveSeparate(balls[1], balls[2]);
        const PairState want = Save(balls[1], balls[2]);

        balls[1] = a0;
        balls[2] = b0;
        balls[1].CheckCollisions(balls, 1);
        ASSERT_EQ(Save(balls[1], balls[2]), want)
            << "trial " << trial << ": a r " << ra << " at (" << ax << ", " << ay << ") step ("
            << int{a0.DX} << ", " << int{a0.DY} << "), b r " << rb << " at (" << bx << ", " << by
            << ") step (" << int{b0.DX} << ", " << int{b0.DY} << ")";
    }
    // The table must reach both ends of the loop, and often.
    EXPECT_GT(overlapping, 1000);
    EXPECT_GT(cycled, 100);
    EXPECT_GT(overlapping - cycled, 100);
}

}  // namespace
