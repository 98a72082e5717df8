// The graphics kernel's drawing into video memory on the memory display: colours, rectangles,
// circles by the aspect figure, showing and hiding, and a screen without video memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/graph/graph.h"
#include "platform/graph/raster.h"
#include "platform/memory/memory_platform.h"
#include "tests/unit/support/graph_fixture.h"

namespace {

// Without video memory the kernel answers and validates every call as with it, and the
// drawing calls draw nothing; the same calls on a screen with video memory do draw.
TEST_F(GraphTest, AScreenWithoutVideoMemoryAnswersLikeOneWithItButDrawsNothing) {
    // Both passes make the same calls on a 40 by 30 mode with 4 colours, so a difference between
    // them can come only from the kind of video memory.
    for (const VideoMemory memory : {VideoMemory::Kept, VideoMemory::None}) {
        const bool kept = memory == VideoMemory::Kept;
        SCOPED_TRACE(kept ? "kept" : "none");
        OpenGraphMode(Mode(AdapterVga, 0, 40, 30, 4, 10000), memory);
        ASSERT_EQ(GraphResult(), GraphOk);
        EXPECT_EQ(GetMaxX(), 39);
        EXPECT_EQ(GetMaxY(), 29);
        EXPECT_EQ(GetMaxColor(), 3);
        SetColor(6);
        Rectangle(1, 1, 38, 28);
        Circle(20, 15, 8);
        EXPECT_EQ(GraphResult(), GraphOk);
        const VideoView view = GetVideoMemory();
        EXPECT_EQ(view.width, 40);
        EXPECT_EQ(view.height, 30);
        // The view reports its size with either kind of memory, but its pixels are null when none
        // is kept. A mismatch has to stop the test here, because the lines below index the
        // pointer.
        ASSERT_EQ(view.pixels != nullptr, kept);
        if (kept) {
            // The index is y * width + x. (1, 1) is a corner of the rectangle and (28, 15) is the
            // rightmost point of the circle, 20 + 8; both hold 6 % 4 = 2.
            EXPECT_EQ(view.pixels[1 * 40 + 1], 2);  // colour 6 of 4 colours
            EXPECT_EQ(view.pixels[15 * 40 + 28], 2);
        }
        CloseGraph();
        EXPECT_EQ(GraphResult(), GraphOk);
        EXPECT_FALSE(memory_platform::DisplayIsOpen());
        Circle(20, 15, 8);
        EXPECT_EQ(GraphResult(), GraphNotInstalled);
    }
}

// The stored index is the remainder by the number of colours: 17 % 16 = 1, 65535 % 16 = 15, 7 % 2
// = 1. A rectangle whose corners coincide lights one pixel, which is enough to read the index
// back.
TEST_F(GraphTest, ColoursPastTheLastWrapRoundTheModesColours) {
    const struct {
        uint16_t colors;
        uint16_t set;
        uint8_t stored;
    } cases[] = {
        {16, 0, 0}, {16, 15, 15}, {16, 16, 0}, {16, 17, 1}, {16, 65535, 15},
        {4, 3, 3},  {4, 6, 2},    {2, 7, 1},   {2, 256, 0},
    };
    for (const auto& c : cases) {
        OpenGraphMode(Mode(AdapterVga, 0, 32, 8, c.colors, 10000));
        ASSERT_EQ(GraphResult(), GraphOk);
        SetColor(c.set);
        Rectangle(3, 3, 3, 3);
        EXPECT_EQ(Screen::Current().at(3, 3), c.stored)
            << c.colors << " colours, SetColor(" << c.set << ")";
    }
}

TEST_F(GraphTest, RectangleDrawsExactlyItsFourSides) {
    OpenGraphMode(Vga);
    ASSERT_EQ(GraphResult(), GraphOk);
    SetColor(7);
    Rectangle(1, 1, GetMaxX() - 1, GetMaxY() - 1);
    Screen want = Screen::Blank(640, 480);
    for (int32_t x = 1; x <= 638; ++x) {
        want.set(x, 1, 7);
        want.set(x, 478, 7);
    }
    for (int32_t y = 1; y <= 478; ++y) {
        want.set(1, y, 7);
        want.set(638, y, 7);
    }
    // The whole screen is compared, so a filled inside or a stray pixel fails just as a gap in a
    // side does.
    EXPECT_TRUE(SamePixels(Screen::Current(), want));

    // Corners in the other order, and a rectangle the screen cuts: only what is visible.
    OpenGraphMode(Mode(AdapterVga, 0, 40, 30, 16, 10000));
    SetColor(2);
    Rectangle(30, 20, 5, 8);
    // Three sides fall off the 40 by 30 screen: x = -5, x = 100 and y = 600. Only the top side at
    // y = 12 remains, from edge to edge; sides moved to the screen's border instead of being cut
    // would fail.
    Rectangle(-5, 12, 100, 600);
    want = Screen::Blank(40, 30);
    for (int32_t x = 5; x <= 30; ++x) {
        want.set(x, 8, 2);
        want.set(x, 20, 2);
    }
    for (int32_t y = 8; y <= 20; ++y) {
        want.set(5, y, 2);
        want.set(30, y, 2);
    }
    for (int32_t x = 0; x < 40; ++x) {
        want.set(x, 12, 2);
    }
    EXPECT_TRUE(SamePixels(Screen::Current(), want));
}

TEST_F(GraphTest, CircleScalesTheVerticalRadiusByTheAspectFigureAndTruncates) {
    const struct {
        uint16_t aspect;
        uint16_t r;
        int32_t ry;
    } cases[] = {
        {10000, 29, 29}, {7750, 29, 22}, {4500, 20, 9}, {4500, 29, 13}, {40000, 25, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("aspect " + std::to_string(c.aspect) + " r " + std::to_string(c.r));
        OpenGraphMode(Mode(AdapterVga, 0, 240, 220, 16, c.aspect));
        ASSERT_EQ(GraphResult(), GraphOk);
        SetColor(5);
        Circle(120, 110, c.r);

        Screen want = Screen::Blank(240, 220);
        // The canvas points into the pixels of want, so want must keep its buffer while the
        // rasteriser draws.
        Canvas canvas{want.pixels.data(), want.width, want.height};
        RasterEllipse(canvas, 120, 110, c.r, c.ry, 5);
        EXPECT_TRUE(SamePixels(Screen::Current(), want));
        // These two pixels check the radius without relying on the rasteriser: the topmost point
        // is lit and the one above it is not. With a radius of 100 they lie at y = 10 and y = 9,
        // still on the screen.
        EXPECT_EQ(Screen::Current().at(120, 110 - c.ry), 5);
        EXPECT_EQ(Screen::Current().at(120, 110 - c.ry - 1), 0);
    }
}

TEST_F(GraphTest, ShowThenHideLeavesTheScreenAsItWas) {
    OpenGraphMode(Vga);
    ASSERT_EQ(GraphResult(), GraphOk);
    Rectangle(1, 1, 638, 478);
    const Screen framed = Screen::Current();
    const struct {
        int16_t x, y;
        uint16_t r;
    } balls[] = {
        {39, 399, 20}, {404, 450, 29}, {-3, 240, 25}, {320, 500, 29}, {-30000, 32000, 65535}};
    for (const auto& b : balls) {
        SetColor(12);
        Circle(b.x, b.y, b.r);
        SetColor(0);
        Circle(b.x, b.y, b.r);
    }
    // Only where a circle crossed the frame line does the frame lose pixels.
    Screen want = framed;
    for (const auto& b : balls) {
        Screen outline = Screen::Blank(640, 480);
        Canvas canvas{outline.pixels.data(), outline.width, outline.height};
        // Drawing in colour 0 erases whatever lay under the outline, frame included. The second
        // circle reaches y = 450 + 29 = 479 and so cuts the frame side at 478, while the first,
        // ending at y = 419, touches nothing.
        RasterEllipse(canvas, b.x, b.y, b.r, b.r, 1);
        for (size_t i = 0; i < outline.pixels.size(); ++i) {
            if (outline.pixels[i] != 0) {
                want.pixels[i] = 0;
            }
        }
    }
    EXPECT_TRUE(SamePixels(Screen::Current(), want));
    EXPECT_NE(want.pixels, framed.pixels) << "some circle crossed the frame";
}

TEST_F(GraphTest, HugeCirclesAnywhereDrawWhatTheRasteriserGivesAndDoNotFail) {
    // An aspect of 40000 makes the vertical radius four times r, up to 262140. The product r *
    // 40000 passes the largest signed 32-bit value from r = 53688 on: it is 2147520000 there,
    // against 2147480000 for 53687.
    OpenGraphMode(Mode(AdapterVga, 0, 640, 480, 16, 40000));
    ASSERT_EQ(GraphResult(), GraphOk);
    Screen want = Screen::Blank(640, 480);
    Canvas canvas{want.pixels.data(), want.width, want.height};
    const int16_t coords[] = {-32768, -30000, 0, 320, 32000, 32767};
    uint8_t color = 0;
    for (const int16_t x : coords) {
        for (const int16_t y : coords) {
            for (const uint16_t r :
                 {uint16_t{0}, uint16_t{1000}, uint16_t{53688}, uint16_t{65535}}) {
                // The colour runs through 1 to 15 and starts again, never 0, so circles drawn in
                // succession differ. Both sides must draw in the same order, as later circles
                // overwrite earlier ones.
                color = static_cast<uint8_t>(color % 15 + 1);
                SetColor(color);
                Circle(x, y, r);
                RasterEllipse(canvas, x, y, r, int32_t{r} * 4, color);
            }
        }
    }
    EXPECT_EQ(GraphResult(), GraphOk);
    EXPECT_NE(want.pixels, Screen::Blank(640, 480).pixels) << "some circle is on the screen";
    EXPECT_TRUE(SamePixels(Screen::Current(), want));
}

}  // namespace
