// The Wayland window's size and buffer at each output scale: the picture a whole multiple of
// device pixels that fits the area the frame leaves, the compositor's configures taken for
// what they mean, hostile sizes kept to what a buffer can be, and damage the compositor
// cannot round away.
#include <gtest/gtest.h>

#include <climits>
#include <tuple>

#include "platform/graph/picture.h"
#include "platform/wayland/sizing.h"

namespace {

constexpr Extent Picture{640, 480};
constexpr Extent FullHd{1920, 1080};

// The fractional scale from the logical size where it agrees with the whole scale; the whole
// scale where the compositor lays its outputs out in device pixels (an area as large as the
// mode, whatever the scale).
TEST(WaylandSizing, OutputScaleComesFromTheLogicalSizeWhereItAgreesWithTheWholeScale) {
    const struct {
        Extent mode, logical;
        int32_t whole, want;
    } cases[] = {
        {FullHd, {1920, 1080}, 1, 120},
        {FullHd, {1536, 864}, 2, 150},  // 1.25, which wl_output rounds up to 2
        {FullHd, {1280, 720}, 2, 180},
        {FullHd, {960, 540}, 2, 240},
        {FullHd, {720, 1280}, 2, 180},   // rotated
        {FullHd, {1920, 1080}, 2, 240},  // laid out in device pixels, at 2
        {FullHd, {1920, 1080}, 3, 360},
        {FullHd, {1080, 1920}, 2, 240},  // the same, rotated
        {FullHd, {960, 540}, 1, 120},    // an area that disagrees: the whole scale
        {FullHd, {2400, 1350}, 1, 120},  // larger than the mode
        {FullHd, {}, 2, 240},            // no xdg-output: the whole scale
        {FullHd, {}, 0, 120},
        {{}, {}, 3, 360},
        // Hostile values: within what a buffer and a scale can be, and no overflow.
        {{INT_MAX, INT_MAX}, {1, 1}, 2, 240},
        {{INT_MAX, INT_MAX}, {INT_MAX, INT_MAX}, INT_MAX, LargestScale},
        {{INT_MIN, INT_MIN}, {INT_MIN, 1}, INT_MIN, 120},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputScale(c.mode, c.logical, c.whole), c.want)
            << c.mode.width << " x " << c.mode.height << " as " << c.logical.width << " x "
            << c.logical.height << " at " << c.whole;
    }
    EXPECT_EQ(ClampScale(0xFFFFFFFFu), LargestScale);
    EXPECT_EQ(ClampScale(0), 1);
}

// The window's own size fills the largest whole multiple of the picture that fits the area;
// its units are whole device pixels, and its buffer holds that multiple with at most a unit
// to spare.
TEST(WaylandSizing, TheWindowIsTheLargestWholeMultipleInWholeDevicePixels) {
    const struct {
        Extent area;
        int32_t scale;
        Extent units;
        BufferLayout layout;
        int32_t times;
    } cases[] = {
        {FullHd, 120, {1280, 960}, {{1280, 960}, 1, false}, 2},
        {FullHd, 150, {1024, 768}, {{1280, 960}, 1, true}, 2},
        {FullHd, 180, {854, 640}, {{1281, 960}, 1, true}, 2},
        {FullHd, 240, {640, 480}, {{1280, 960}, 2, false}, 2},
        {{1024, 768}, 120, {640, 480}, {{640, 480}, 1, false}, 1},
        {{2048, 1536}, 240, {960, 720}, {{1920, 1440}, 2, false}, 3},
        {{800, 500}, 120, {640, 480}, {{640, 480}, 1, false}, 1},  // smaller: once
        // 2560 device pixels are 1706.67 units at 1.5: 1708, not 1707 (2560.5 pixels).
        {{3840, 2160}, 180, {1708, 1280}, {{2562, 1920}, 1, true}, 4},
        // At 1.75 whole pixels come every four units.
        {{2560, 1440}, 210, {1100, 824}, {{1925, 1442}, 1, true}, 3},
        {{2560, 1440}, 150, {1536, 1152}, {{1920, 1440}, 1, true}, 3},
    };
    for (const auto& c : cases) {
        const Extent units = WindowUnits(c.area, c.scale, Picture);
        EXPECT_EQ(units, c.units) << c.scale;
        const BufferLayout layout = LayoutBuffer(units, c.scale, true);
        EXPECT_EQ(layout, c.layout) << c.scale;
        EXPECT_EQ(int64_t{units.width} * c.scale % ScaleUnit, 0) << c.scale;
        EXPECT_EQ(int64_t{units.height} * c.scale % ScaleUnit, 0) << c.scale;
        const Placement place =
            PlacePicture(layout.buffer.width, layout.buffer.height, Picture.width, Picture.height);
        EXPECT_EQ(place.scale, c.times) << c.scale;
    }
    // A scale whose whole pixels come too far apart: the fewest units that cover the picture.
    EXPECT_EQ(WholeUnits(1280, 138), 1114);
}

TEST(WaylandSizing, WithoutAViewporterAFractionalScaleTakesTheWholeScaleAbove) {
    EXPECT_EQ(LayoutBuffer({854, 640}, 180, false), (BufferLayout{{1708, 1280}, 2, false}));
    EXPECT_EQ(LayoutBuffer({1024, 768}, 150, false), (BufferLayout{{2048, 1536}, 2, false}));
}

TEST(WaylandSizing, TheMinimumIsThePictureOnceInWholeDevicePixels) {
    const std::tuple<int32_t, Extent> cases[] = {
        {120, {640, 480}}, {150, {512, 384}}, {180, {428, 320}}, {240, {320, 240}}};
    for (const auto& [scale, want] : cases) {
        const Extent minimum = MinimumUnits(scale, Picture);
        EXPECT_EQ(minimum, want) << scale;
        EXPECT_GE(ToDevice(minimum.width, scale), Picture.width);
        EXPECT_GE(ToDevice(minimum.height, scale), Picture.height);
    }
}

// The area is the output within the compositor's bounds, less the frame the window draws:
// on a 2560 x 1440 output a title bar leaves no room for three times the picture's height.
TEST(WaylandSizing, TheMultipleIsChosenForTheAreaTheFrameLeaves) {
    const Extent qhd{2560, 1440};
    const struct {
        Extent bounds, frame;
        int32_t scale;
        Extent area;
        int32_t times;
    } cases[] = {
        {{}, {}, 120, qhd, 3},
        {{2560, 1410}, {}, 120, {2560, 1410}, 2},  // bounds without the compositor's title bar
        {{}, {0, 24}, 120, {2560, 1416}, 2},       // libdecor's title bar
        {{}, {0, 24}, 240, {2560, 1392}, 2},
        {{2048, 1128}, {}, 150, {2560, 1410}, 2},
        {{3000, 2000}, {}, 120, qhd, 3},  // bounds larger than the output: the output
        {{}, {4000, 4000}, 120, {0, 0}, 1},
    };
    for (const auto& c : cases) {
        const Extent area = FitArea(qhd, c.bounds, c.frame, c.scale);
        EXPECT_EQ(area, c.area) << c.bounds.height << " " << c.frame.height << " " << c.scale;
        const BufferLayout layout =
            LayoutBuffer(WindowUnits(area, c.scale, Picture), c.scale, true);
        EXPECT_EQ(PlacePicture(layout.buffer.width, layout.buffer.height, 640, 480).scale, c.times);
    }
    // Hostile sizes: no overflow.
    EXPECT_EQ(FitArea({INT_MAX, INT_MAX}, {INT_MAX, INT_MAX}, {}, LargestScale),
              (Extent{LargestSide, LargestSide}));
    EXPECT_EQ(WindowUnits({INT_MAX, INT_MAX}, 120, Picture), (Extent{7680, 5760}));
}

// A configure's size against what the window keeps: each step of a sequence, and the size the
// window takes after it.
TEST(WaylandSizing, ConfiguresAreTakenForWhatTheyMean) {
    struct Step {
        Extent size;
        bool fullScreen, floating;
        Extent committed, imposed;
        bool scaleChange = false;  // before the configure, if any
    };
    constexpr Extent none{-1, -1};  // a step with no configure
    const Extent own{1280, 960};
    const struct {
        const char* name;
        std::vector<Step> steps;
    } sequences[] = {
        // After a move to an output at 2, the compositor repeats the size committed at 1.
        {"echo", {{{}, false, true, {}, {}}, {own, false, true, own, {}}}},
        // A size the user dragged to stays through its echo.
        {"resized",
         {{{1500, 1000}, false, true, own, {1500, 1000}},
          {{1500, 1000}, false, true, {1500, 1000}, {1500, 1000}}}},
        // Before a move from scale 2 to 1, the compositor suggests a size for the new output:
        // the window takes its own at the new scale.
        {"moved",
         {{{960, 720}, false, true, {640, 480}, {960, 720}},
          {none, false, true, {640, 480}, {}, true}}},
        // A tiled window's size stays through a change of scale; full screen returns to the
        // window's own size at the new one.
        {"tiled, moved",
         {{{700, 500}, false, false, own, {700, 500}},
          {none, false, false, own, {700, 500}, true}}},
        {"full screen, moved",
         {{{1500, 1000}, false, true, own, {1500, 1000}},
          {{1920, 1080}, true, false, {1500, 1000}, {1920, 1080}},
          {none, true, false, {1920, 1080}, {1920, 1080}, true},
          {{1500, 1024}, false, true, {1920, 1080}, {}}}},
        // Tiled to exactly the committed size: imposed all the same.
        {"tiled", {{own, false, false, own, own}}},
        // Full screen and back: the compositor's size for the way back (the window's with a
        // title bar) is not taken; the window's own is.
        {"full screen",
         {{{1920, 1080}, true, false, own, {1920, 1080}},
          {{1280, 984}, false, true, {1920, 1080}, {}},
          {{1920, 1080}, true, false, own, {1920, 1080}},
          {{1280, 1008}, false, true, {1920, 1080}, {}}}},
        {"resized, then full screen",
         {{{1500, 1000}, false, true, own, {1500, 1000}},
          {{1920, 1080}, true, false, {1500, 1000}, {1920, 1080}},
          {{1500, 1024}, false, true, {1920, 1080}, {1500, 1000}}}},
        // From full screen to maximized: the compositor's size.
        {"maximized",
         {{{1920, 1080}, true, false, own, {1920, 1080}},
          {{1920, 1040}, false, false, {1920, 1080}, {1920, 1040}}}},
    };
    for (const auto& sequence : sequences) {
        Configures kept;
        for (size_t i = 0; i < sequence.steps.size(); ++i) {
            const Step& s = sequence.steps[i];
            if (s.scaleChange) {
                TakeScaleChange(kept);
            }
            if (s.size != none) {
                TakeConfigure(kept, s.size, s.fullScreen, s.floating, s.committed);
            }
            EXPECT_EQ(kept.imposed, s.imposed) << sequence.name << ", step " << i;
            EXPECT_EQ(kept.fullScreen, s.fullScreen) << sequence.name << ", step " << i;
        }
    }
}

TEST(WaylandSizing, AConfiguredSizeIsTakenWithinWhatABufferCanBe) {
    const Extent own{1280, 960};
    const struct {
        Extent imposed;
        int32_t scale;
        Extent want;
    } cases[] = {
        {{0, 0}, 120, own},  // left to the window
        {{960, 540}, 240, {960, 540}},
        {{0, 300}, 240, {1280, 300}},
        {{200, 100}, 240, {200, 100}},  // a small tile: the picture shrinks into it
        {{16000, 12000}, 120, {LargestSide, LargestSide}},
        {{16000, 12000}, 240, {LargestSide / 2, LargestSide / 2}},
        {{16000, 12000}, 180, {LargestSide / 2, LargestSide / 2}},  // the whole scale above
        {{INT_MAX, INT_MAX}, LargestScale, {LargestSide / 16, LargestSide / 16}},
        {{-5, 1}, 120, {1280, 1}},
    };
    for (const auto& c : cases) {
        const Extent units = ConfiguredUnits(c.imposed, own, c.scale);
        EXPECT_EQ(units, c.want) << c.imposed.width << " x " << c.imposed.height;
        for (const bool viewporter : {true, false}) {
            const BufferLayout layout = LayoutBuffer(units, c.scale, viewporter);
            EXPECT_LE(layout.buffer.width, LargestSide);
            EXPECT_LE(layout.buffer.height, LargestSide);
        }
    }
}

// Damage in whole units at a whole buffer scale, which a compositor can round inward to units
// without losing a changed pixel.
TEST(WaylandSizing, DamageIsInWholeUnitsAtAWholeBufferScale) {
    const BufferLayout whole{{1280, 960}, 2, false};
    EXPECT_EQ(DamageRect({101, 51, 10, 9}, whole), (PixelRect{100, 50, 12, 10}));
    EXPECT_EQ(DamageRect({100, 50, 10, 10}, whole), (PixelRect{100, 50, 10, 10}));
    EXPECT_EQ(DamageRect({1279, 959, 1, 1}, whole), (PixelRect{1278, 958, 2, 2}));
    const BufferLayout three{{1920, 1440}, 3, false};
    EXPECT_EQ(DamageRect({1918, 0, 2, 1}, three), (PixelRect{1917, 0, 3, 3}));
    const BufferLayout one{{640, 480}, 1, false};
    EXPECT_EQ(DamageRect({101, 51, 10, 9}, one), (PixelRect{101, 51, 10, 9}));
    EXPECT_EQ(DamageRect({}, one), PixelRect{});
}

}  // namespace
