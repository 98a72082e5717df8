// The Wayland window's size and buffer at each output scale: the picture a whole multiple of
// device pixels, the border no wider than the fit needs, the minimum the picture once.
#include <gtest/gtest.h>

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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputScale(c.mode, c.logical, c.whole), c.want)
            << c.logical.width << " x " << c.logical.height;
    }
}

// The window's own size fills the largest whole multiple of the picture that fits the output;
// its buffer holds that multiple with at most a pixel to spare.
TEST(WaylandSizing, TheWindowIsTheLargestWholeMultipleInDevicePixels) {
    const struct {
        Extent output;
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
    };
    for (const auto& c : cases) {
        const Extent units = WindowUnits(c.output, c.scale, Picture);
        EXPECT_EQ(units, c.units) << c.scale;
        const BufferLayout layout = LayoutBuffer(units, c.scale, true);
        EXPECT_EQ(layout, c.layout) << c.scale;
        const Placement place =
            PlacePicture(layout.buffer.width, layout.buffer.height, Picture.width, Picture.height);
        EXPECT_EQ(place.scale, c.times) << c.scale;
        EXPECT_LE(layout.buffer.width - Picture.width * c.times, 1) << c.scale;
        EXPECT_LE(layout.buffer.height - Picture.height * c.times, 1) << c.scale;
    }
}

TEST(WaylandSizing, WithoutAViewporterAFractionalScaleTakesTheWholeScaleAbove) {
    EXPECT_EQ(LayoutBuffer({854, 640}, 180, false), (BufferLayout{{1708, 1280}, 2, false}));
    EXPECT_EQ(LayoutBuffer({1024, 768}, 150, false), (BufferLayout{{2048, 1536}, 2, false}));
}

TEST(WaylandSizing, TheMinimumIsThePictureOnceInDevicePixels) {
    const std::tuple<int32_t, Extent> cases[] = {
        {120, {640, 480}}, {150, {512, 384}}, {180, {427, 320}}, {240, {320, 240}}};
    for (const auto& [scale, want] : cases) {
        const Extent minimum = MinimumUnits(scale, Picture);
        EXPECT_EQ(minimum, want) << scale;
        EXPECT_GE(ToDevice(minimum.width, scale), Picture.width);
        EXPECT_GE(ToDevice(minimum.height, scale), Picture.height);
    }
}

TEST(WaylandSizing, AConfiguredSizeIsKeptAboveTheMinimum) {
    const Extent own{1280, 960};
    const Extent minimum = MinimumUnits(240, Picture);
    EXPECT_EQ(ConfiguredUnits({0, 0}, own, minimum), own);  // left to the window
    EXPECT_EQ(ConfiguredUnits({960, 540}, own, minimum), (Extent{960, 540}));
    EXPECT_EQ(ConfiguredUnits({200, 100}, own, minimum), minimum);
    EXPECT_EQ(ConfiguredUnits({0, 300}, own, minimum), (Extent{1280, 300}));

    // A narrow tile at scale 2: the whole picture once, centred, black around it.
    const Extent tile = ConfiguredUnits({476, 513}, own, minimum);
    const BufferLayout layout = LayoutBuffer(tile, 240, true);
    EXPECT_EQ(layout, (BufferLayout{{952, 1026}, 2, false}));
    const Placement place = PlacePicture(952, 1026, Picture.width, Picture.height);
    EXPECT_EQ(std::tuple(place.scale, place.left, place.top), std::tuple(1, 156, 273));
}

}  // namespace
