// The X11 window's icon property: each size in turn, its width and height and then its pixels,
// the icon's own in the palette's colours, opaque, red in the third byte and blue in the first.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/graph/icon.h"
#include "platform/x11/icon_property.h"

namespace {

TEST(X11IconProperty, EachSizeInTurnIsTheIconInThePalettesColours) {
    // Every channel of every entry told apart.
    Palette palette{};
    for (size_t i = 0; i < palette.size(); ++i) {
        const auto v = static_cast<uint8_t>(i);
        palette[i] = {static_cast<uint8_t>(0x10 + v), static_cast<uint8_t>(0x40 + v),
                      static_cast<uint8_t>(0x80 + v)};
    }
    const std::vector<uint32_t> property = WindowIconProperty(palette);
    size_t at = 0;
    for (const int32_t size : WindowIconSizes) {
        SCOPED_TRACE(size);
        ASSERT_GE(property.size(), at + 2 + static_cast<size_t>(size * size));
        EXPECT_EQ(property[at], static_cast<uint32_t>(size));
        EXPECT_EQ(property[at + 1], static_cast<uint32_t>(size));
        at += 2;
        std::vector<uint8_t> indices(static_cast<size_t>(size * size));
        Canvas canvas{indices.data(), size, size};
        ASSERT_TRUE(PaintIcon(canvas));
        for (size_t p = 0; p < indices.size(); ++p, ++at) {
            const Rgb c = palette[indices[p]];
            const uint32_t argb = 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
            ASSERT_EQ(property[at], argb) << "pixel " << p;
        }
        // The frame's top line, in its colour.
        EXPECT_EQ(indices[static_cast<size_t>(size + size / 2)], IconFrameColor);
    }
    EXPECT_EQ(at, property.size());
}

}  // namespace
