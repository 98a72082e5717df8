// The picture: the changed area the kernel keeps for the display, the whole-multiple placement
// and the shrunk fit of the page, and the palette expansion every display uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/frame.h"
#include "app/random.h"
#include "app/scene.h"
#include "platform/graph/changed_area.h"
#include "platform/graph/graph.h"
#include "platform/graph/picture.h"
#include "platform/graph/standard_mode.h"
#include "platform/memory/memory_platform.h"
#include "tests/unit/support/rects.h"

namespace {

TEST(ChangedArea, KeepsEveryAddedPixelWithinItsBoundsAndAtMostMaxRects) {
    ChangedArea area;
    area.SetBounds(100, 50);
    EXPECT_TRUE(area.Empty());

    // The bounds are half open: a rectangle from -5 with width 10 ends before column 5, which
    // leaves columns 0 to 4.
    area.Add({-5, -5, 10, 10});  // clipped to (0, 0) 5 x 5
    area.Add({1, 1, 2, 2});      // already covered: adds nothing
    area.Add({90, 40, 50, 50});  // clipped to (90, 40) 10 x 10
    area.Add({200, 10, 5, 5});   // wholly outside: nothing
    ASSERT_EQ(area.Rects().size(), 2u);
    EXPECT_EQ(area.Rects()[0], (PixelRect{0, 0, 5, 5}));
    EXPECT_EQ(area.Rects()[1], (PixelRect{90, 40, 10, 10}));

    // A rectangle that covers earlier ones replaces them.
    area.Add({0, 0, 20, 20});
    // The new rectangle takes the place of the 5 x 5 one inside it, while the one at (90, 40)
    // stays, so the count is still two.
    ASSERT_EQ(area.Rects().size(), 2u);
    EXPECT_TRUE(Covered(area.Rects(), 19, 19));

    // Many small ones: the list stays bounded, and every pixel added is still covered.
    std::vector<PixelRect> added;
    // The remainders scatter the rectangles over the area. The furthest reach is column 96 + 3 =
    // 99 and row 46 + 2 = 48, so the bounds cut none of them.
    for (int32_t k = 0; k < 200; ++k) {
        const PixelRect r{(k * 37) % 97, (k * 11) % 47, 1 + k % 3, 1 + k % 2};
        added.push_back(r);
        area.Add(r);
        // Checked after each addition, since the limit must hold at every moment and not just once
        // the list has settled.
        ASSERT_LE(area.Rects().size(), ChangedArea::MaxRects);
    }
    for (const PixelRect& r : added) {
        for (int32_t y = r.y; y < std::min(r.y + r.height, 50); ++y) {
            for (int32_t x = r.x; x < std::min(r.x + r.width, 100); ++x) {
                ASSERT_TRUE(Covered(area.Rects(), x, y)) << x << ", " << y;
            }
        }
    }
    // Joining rectangles to keep the list short may cover more than was added, but never anything
    // beyond the bounds.
    for (const PixelRect& r : area.Rects()) {
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= 100 && r.y + r.height <= 50);
    }

    area.Clear();
    EXPECT_TRUE(area.Empty());
    // After Clear the whole area is added as one rectangle of exactly the bounds.
    area.AddAll();
    ASSERT_EQ(area.Rects().size(), 1u);
    EXPECT_EQ(area.Rects()[0], (PixelRect{0, 0, 100, 50}));
}

// The reference run on the memory display: between two presents, every pixel that changed
// lies in the changed area, and the area is a small part of the screen.
TEST(ChangedArea, KernelMarksEveryPixelItsDrawingChangesAndLittleElse) {
    memory_platform::Reset();
    OpenGraphMode(StandardMode(640, 480, 16));
    ASSERT_EQ(GraphResult(), GraphOk);
    const VideoView view = GetVideoMemory();
    // This refresh uses up the mark on the whole new screen. Without it the first frame of the
    // loop would count as changed everywhere, and the limit on the area would fail.
    RefreshScreen();
    ASSERT_EQ(memory_platform::RefreshedRects().size(), 1u) << "a new screen is changed everywhere";
    EXPECT_EQ(memory_platform::RefreshedRects()[0], (PixelRect{0, 0, 640, 480}));

    RandomSource random;
    const size_t size = static_cast<size_t>(view.width) * view.height;
    // A copy is needed because the view points at the live video memory, which the drawing below
    // changes.
    std::vector<uint8_t> before(view.pixels, view.pixels + size);
    Scene scene;
    SetUpScene(scene, random);
    int64_t largest = 0;
    for (int frame = 0; frame <= 60; ++frame) {
        // Frame 0 shows the scene as it was set up, so the balls take their first step in frame 1.
        if (frame > 0) {
            StepBalls(scene);
        }
        ShowBalls(scene);
        RefreshScreen();
        const std::span<const PixelRect> changed = memory_platform::RefreshedRects();
        // The areas are simply added up, so a pixel lying in two rectangles counts twice. The sum
        // is never less than the area really covered.
        int64_t area = 0;
        for (const PixelRect& r : changed) {
            area += int64_t{r.width} * r.height;
        }
        largest = std::max(largest, area);
        for (int32_t y = 0; y < view.height; ++y) {
            for (int32_t x = 0; x < view.width; ++x) {
                const size_t at = static_cast<size_t>(y) * view.width + x;
                // The check goes one way only: a changed pixel must be covered, but a covered
                // pixel need not have changed. The limit on the largest area keeps the marks from
                // being too generous.
                if (view.pixels[at] != before[at]) {
                    ASSERT_TRUE(Covered(changed, x, y))
                        << "frame " << frame << ": pixel (" << x << ", " << y
                        << ") changed outside the changed area";
                }
            }
        }
        // The next frame is compared with this one, not with the empty screen, just as its changed
        // area starts anew at this refresh.
        before.assign(view.pixels, view.pixels + size);
    }
    // Twenty outlines of radius 20 to 29 and, once, the frame's four thin lines.
    EXPECT_LT(largest, 640 * 480 / 3) << "the changed area should follow the outlines";
    CloseGraph();
}

// Outlines of every radius on screens of every aspect figure: each pixel Circle sets lies in
// what it marks, the marks never exceed the outline's bounding box, and from radii of 20 on
// (every ball) they are well under it.
TEST(ChangedArea, CircleMarksHoldEveryOutlinePixelOfAnyRadiusAndAspect) {
    // The aspect is in ten-thousandths of the horizontal radius: 10000 gives a true circle,
    // smaller figures a flat outline and larger ones a tall one.
    for (const uint16_t aspect : {1000, 4500, 7750, 10000, 12000, 40000}) {
        memory_platform::Reset();
        VideoMode mode = StandardMode(700, 700, 16);
        mode.aspect = aspect;
        OpenGraphMode(mode);
        ASSERT_EQ(GraphResult(), GraphOk);
        const VideoView view = GetVideoMemory();
        for (uint16_t r = 0; r <= 80; ++r) {
            // The vertical radius, rounded down: radius 29 at 7750 gives 22. The outline must stay
            // on the 700 rows around row 350 for its box to be compared uncut; the largest here is
            // 80 * 40000 / 10000 = 320.
            const auto ry = static_cast<int64_t>(r) * aspect / 10000;
            if (ry > 340) {
                break;
            }
            // Takes away the marks left by erasing the previous outline, or by opening the screen,
            // so that the refresh after Circle reports this outline alone.
            RefreshScreen();
            SetColor(15);
            Circle(350, 350, r);
            RefreshScreen();
            const std::span<const PixelRect> marks = memory_platform::RefreshedRects();
            int64_t marked = 0;
            for (const PixelRect& m : marks) {
                marked += int64_t{m.width} * m.height;
            }
            for (int32_t y = 0; y < view.height; ++y) {
                for (int32_t x = 0; x < view.width; ++x) {
                    // The rest of the screen is 0, so every other value belongs to the outline.
                    // This holds only because the previous outline was erased.
                    if (view.pixels[static_cast<size_t>(y) * view.width + x] != 0) {
                        ASSERT_TRUE(Covered(marks, x, y))
                            << "aspect " << aspect << ", radius " << r << ": (" << x << ", " << y
                            << ") drawn but not marked";
                    }
                }
            }
            // Both radii reach to either side of the centre pixel, which gives the + 1. Radius 20
            // at 10000 has a box of 41 x 41 = 1681 pixels.
            const int64_t box = (2 * int64_t{r} + 1) * (2 * ry + 1);
            EXPECT_LE(marked, box) << "aspect " << aspect << ", radius " << r;
            // Small or flat outlines fill much of their box, so the stricter limit of 65 in a
            // hundred starts where both radii are at least 20. For the box of 1681 that allows
            // 1092 marked pixels.
            if (r >= 20 && ry >= 20) {
                EXPECT_LT(marked * 100, box * 65) << "aspect " << aspect << ", radius " << r;
            }
            // The same outline in colour 0 sets the same pixels again and so erases it without
            // clearing the screen.
            SetColor(0);
            Circle(350, 350, r);
        }
        CloseGraph();
    }
}

// The scale is the smaller of the two whole quotients but at least 1, and half of what is left
// over goes before the picture. For 1920 x 1080 the quotients are 3 and 2, so the scale is 2, left
// is (1920 - 1280) / 2 = 320 and top (1080 - 960) / 2 = 60. An output that is too small gives
// negative offsets: (600 - 640) / 2 = -20.
TEST(Picture, PlacementIsTheLargestWholeMultipleCentred) {
    struct Case {
        int32_t outW, outH;
        Placement want;
    };
    const Case cases[] = {
        {640, 480, {1, 0, 0}},      {1280, 960, {2, 0, 0}},    {1920, 1080, {2, 320, 60}},
        {1000, 900, {1, 180, 210}}, {600, 400, {1, -20, -40}}, {2560, 1440, {3, 320, 0}},
    };
    for (const Case& c : cases) {
        const Placement p = PlacePicture(c.outW, c.outH, 640, 480);
        EXPECT_EQ((std::tuple{p.scale, p.left, p.top}),
                  (std::tuple{c.want.scale, c.want.left, c.want.top}))
            << c.outW << " x " << c.outH;
    }
}

// A corner lands at the offset plus the scale times its coordinate, and the result is then cut to
// the output. In the first case that is 320 + 2 * 10 = 340 and 60 + 2 * 20 = 100. In 600 x 400 the
// offsets are -20 and -40, so a 30 x 50 rectangle at the origin keeps only 10 x 10.
TEST(Picture, DeviceRectIsWhereTheRectangleLandsClippedToTheOutput) {
    struct Case {
        const char* name;
        PixelRect rect;
        int32_t outW, outH;
        PixelRect want;
    };
    const Case cases[] = {
        {"twice, centred", {10, 20, 5, 3}, 1920, 1080, {340, 100, 10, 6}},
        {"the whole picture, letterboxed", {0, 0, 640, 480}, 1000, 900, {180, 210, 640, 480}},
        {"the last pixel, three times", {639, 479, 1, 1}, 2560, 1440, {2237, 1437, 3, 3}},
        {"an output smaller than the picture", {0, 0, 30, 50}, 600, 400, {0, 0, 10, 10}},
        {"cut at the right and bottom", {600, 430, 40, 50}, 600, 400, {580, 390, 20, 10}},
        {"wholly outside", {0, 0, 20, 40}, 600, 400, {0, 0, 0, 0}},
        {"an empty rectangle", {5, 5, 0, 4}, 640, 480, {5, 5, 0, 4}},
    };
    for (const Case& c : cases) {
        const Placement place = PlacePicture(c.outW, c.outH, 640, 480);
        const PixelRect got = DeviceRect(c.rect, place, c.outW, c.outH);
        // Where an empty result lies does not matter, so for those only the emptiness is compared.
        EXPECT_EQ(got.Empty(), c.want.Empty()) << c.name;
        if (!c.want.Empty()) {
            EXPECT_EQ(got, c.want) << c.name;
        }
    }
}

TEST(Picture, DeviceRectHoldsExactlyTheOutputPixelsThatShowTheRectangle) {
    // Every placement of a 7 x 5 picture on small outputs, against the pixels themselves.
    const PixelRect rect{2, 1, 3, 3};
    // The sizes run from outputs smaller than the picture, which cut it, up to 23 x 16, where it
    // is shown three times its size.
    for (int32_t outW = 4; outW <= 23; ++outW) {
        for (int32_t outH = 3; outH <= 16; ++outH) {
            const Placement place = PlacePicture(outW, outH, 7, 5);
            const PixelRect got = DeviceRect(rect, place, outW, outH);
            for (int32_t y = 0; y < outH; ++y) {
                for (int32_t x = 0; x < outW; ++x) {
                    const int32_t dx = x - place.left;
                    const int32_t dy = y - place.top;
                    // The signs are tested before the division, because division rounds towards
                    // zero: at scale 2 a column one left of the picture would give -1 / 2 = 0 and
                    // pass for picture column 0.
                    const bool inRect = dx >= 0 && dy >= 0 && dx / place.scale >= rect.x &&
                                        dx / place.scale < rect.x + rect.width &&
                                        dy / place.scale >= rect.y &&
                                        dy / place.scale < rect.y + rect.height;
                    ASSERT_EQ(!got.Empty() && Covered(std::span(&got, 1), x, y), inRect)
                        << outW << " x " << outH << " at " << x << ", " << y;
                }
            }
        }
    }
}

// When the picture does not fit, the tighter side is filled and the other follows in proportion,
// rounded down. For 600 x 400 the width is 640 * 400 / 480 = 533 and the left bar (600 - 533) / 2
// = 33. In a 1 x 1 output the height of 0.75 rounds down to 0.
TEST(Picture, FitIsTheWholeMultipleWhenItFitsAndShrinksTheWholePictureOtherwise) {
    struct Case {
        int32_t outW, outH;
        PixelRect want;
    };
    const Case cases[] = {
        // Fits at least once: PlacePicture's whole multiple.
        {640, 480, {0, 0, 640, 480}},
        {1920, 1080, {320, 60, 1280, 960}},
        {1000, 900, {180, 210, 640, 480}},
        // Too low: the height fills it; too narrow: the width does.
        {600, 400, {33, 0, 533, 400}},
        {800, 300, {200, 0, 400, 300}},
        {320, 480, {0, 120, 320, 240}},
        {639, 480, {0, 0, 639, 479}},
        {1, 1, {0, 0, 1, 0}},
        // No output at all.
        {0, 400, {0, 0, 0, 0}},
        {600, -1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const PixelRect f = FitPicture(c.outW, c.outH, 640, 480);
        EXPECT_EQ(f, c.want) << c.outW << " x " << c.outH;
        // Unlike PlacePicture, the fit never reaches outside the output. A negative output size
        // counts as 0 here.
        EXPECT_TRUE(f.x >= 0 && f.y >= 0 && f.x + f.width <= std::max(c.outW, 0) &&
                    f.y + f.height <= std::max(c.outH, 0))
            << c.outW << " x " << c.outH << ": part of the picture is outside";
    }
}

TEST(Picture, ExpandRowRepeatsEachPixelScaleTimesFromAnyStartColumn) {
    MappedPalette mapped{};
    for (uint32_t i = 0; i < 16; ++i) {
        // No mapped value is 0, so a column that ExpandRow leaves unwritten differs from any
        // expected colour.
        mapped[i] = 0x1000u + i;
    }
    const uint8_t source[] = {0, 1, 2, 3, 15, 0x1F};  // the high bits are not a colour
    for (const int32_t scale : {1, 2, 3}) {
        const int32_t left = 5;
        const int32_t end = left + 6 * scale;
        // Starts in the middle of a repeated pixel are included: at scale 3, from column 6, the
        // first source pixel has only two columns left before the second begins.
        for (int32_t x0 = left; x0 < end; ++x0) {
            std::vector<uint32_t> out(static_cast<size_t>(end - x0), 0);
            ExpandRow(source, left, scale, x0, end, mapped, out.data());
            for (int32_t x = x0; x < end; ++x) {
                // The expected colour uses the low four bits only, so the source byte 0x1F must
                // come out as colour 15.
                const uint8_t index = source[(x - left) / scale] & 0x0F;
                ASSERT_EQ(out[static_cast<size_t>(x - x0)], mapped[index])
                    << "scale " << scale << ", from " << x0 << ", column " << x;
            }
        }
    }
}

TEST(Picture, DeviceRectOfAPictureReachingPastTheOutputsTop) {
    const Placement twice{2, 10, -4};  // a 2x picture reaching above the output's top
    // Rows -4 to 1 of the output would show this rectangle; only rows 0 and 1 exist, so the height
    // drops from 6 to 2.
    EXPECT_EQ(DeviceRect({0, 0, 3, 3}, twice, 100, 100), (PixelRect{10, 0, 6, 2}));
    EXPECT_EQ(DeviceRect({5, 5, 1, 2}, twice, 100, 100), (PixelRect{20, 6, 2, 4}));
    // Cut on two sides: columns 90 to 109 end at the output's width of 100, and rows -4 to 15
    // begin at 0.
    EXPECT_EQ(DeviceRect({40, 0, 10, 10}, twice, 100, 100), (PixelRect{90, 0, 10, 16}));
    EXPECT_TRUE(DeviceRect({50, 0, 1, 1}, twice, 100, 100).Empty());
}

// A 5 x 4 picture drawn at scales 1 to 3 into a larger output, one area at a time: each
// area's pixels are the picture's colour under them, and no pixel outside it is written.
TEST(Picture, DrawPlacedWritesTheAreaAndNothingElse) {
    constexpr int32_t W = 5, H = 4, OutW = 23, OutH = 17;
    std::vector<uint8_t> pixels(W * H);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Neighbours differ by 7 along a row and by 35 % 16 = 3 down a column, so a picture
        // shifted by one pixel shows up as wrong colours.
        pixels[i] = static_cast<uint8_t>((i * 7) % 16);
    }
    // The view's own palette stays blank; the expected colours come from the mapped one.
    const Palette palette{};
    const VideoView view{pixels.data(), W, H, &palette};
    MappedPalette mapped{};
    for (uint32_t i = 0; i < 16; ++i) {
        mapped[i] = 0xA000u + i;
    }
    constexpr uint32_t Untouched = 0xDEAD;
    for (const int32_t scale : {1, 2, 3}) {
        // Even at scale 3 the picture ends at column 3 + 15 = 18 and row 2 + 12 = 14, inside the
        // 23 x 17 output, so no area is cut.
        const Placement place{scale, 3, 2};
        for (const PixelRect rect : {PixelRect{0, 0, W, H}, PixelRect{1, 1, 2, 2},
                                     PixelRect{4, 3, 1, 1}, PixelRect{2, 0, 3, 1}}) {
            const PixelRect area = DeviceRect(rect, place, OutW, OutH);
            std::vector<uint32_t> out(OutW * OutH, Untouched);
            DrawPlaced(view, place, area, mapped, {out.data(), OutW, OutH, OutW});
            for (int32_t y = 0; y < OutH; ++y) {
                for (int32_t x = 0; x < OutW; ++x) {
                    const bool inside = Covers(area, {x, y, 1, 1});
                    // The 3 and 2 are the placement's left and top. The index is worked out only
                    // inside the area, where neither difference can be negative.
                    const uint32_t want =
                        inside ? mapped[pixels[((y - 2) / scale) * W + (x - 3) / scale]]
                               : Untouched;
                    ASSERT_EQ(out[y * OutW + x], want)
                        << "scale " << scale << " at " << x << ", " << y;
                }
            }
        }
    }
}

TEST(Picture, FillAroundSetsTheBarsAndLeavesThePicture) {
    constexpr int32_t OutW = 9, OutH = 7;
    // The four pictures are one with bars on all sides, one that fills the output, one wider than
    // the output with bars only above and below, and an empty one, for which the whole output is
    // bar.
    for (const PixelRect picture : {PixelRect{2, 1, 4, 3}, PixelRect{0, 0, OutW, OutH},
                                    PixelRect{-2, 3, 20, 2}, PixelRect{}}) {
        // Everything starts as 7 and the bars are filled with 0, so a 7 left in a bar or a 0
        // inside the picture shows the fault.
        std::vector<uint32_t> out(OutW * OutH, 7);
        FillAround(picture, 0, {out.data(), OutW, OutH, OutW});
        for (int32_t y = 0; y < OutH; ++y) {
            for (int32_t x = 0; x < OutW; ++x) {
                ASSERT_EQ(out[y * OutW + x], Covers(picture, {x, y, 1, 1}) ? 7u : 0u)
                    << x << ", " << y;
            }
        }
    }
}

}  // namespace
