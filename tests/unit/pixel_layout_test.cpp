// The picture in the X server's own pixels: which visuals the program can write, each colour
// in each layout, and the painted image read back pixel by pixel in each size and byte order.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/graph/standard_mode.h"
#include "platform/x11/pixel_layout.h"

namespace {

const Palette& Colours = StandardPalette;

TEST(PixelLayout, TakesTheVisualsItCanWriteAndNoOther) {
    const struct {
        const char* what;
        uint32_t r, g, b;
        int32_t depth, bits;
        bool writable;
    } cases[] = {
        {"24 bits", 0xFF0000, 0xFF00, 0xFF, 24, 32, true},
        {"24 bits packed", 0xFF0000, 0xFF00, 0xFF, 24, 24, true},
        {"16 bits", 0xF800, 0x7E0, 0x1F, 16, 16, true},
        {"15 bits", 0x7C00, 0x3E0, 0x1F, 15, 16, true},
        {"30 bits", 0x3FF00000, 0xFFC00, 0x3FF, 30, 32, true},
        {"blue first", 0xFF, 0xFF00, 0xFF0000, 24, 32, true},
        {"8 bits", 0xE0, 0x1C, 0x3, 8, 8, false},
        {"12 bits in 16", 0xF00, 0xF0, 0xF, 12, 16, false},
        {"a mask in two runs", 0xF00F00, 0xF0, 0xF, 24, 32, false},
        {"masks that overlap", 0xFF0000, 0xFFFF00, 0xFF, 24, 32, false},
        {"a mask past the pixel", 0xFF0000, 0xFF00, 0xFF, 16, 16, false},
        {"no mask", 0, 0xFF00, 0xFF, 24, 32, false},
        {"a depth past the pixel", 0xFF0000, 0xFF00, 0xFF, 32, 24, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LayoutOf(c.r, c.g, c.b, c.depth, c.bits, false).has_value(), c.writable)
            << c.what;
    }
}

TEST(PixelLayout, EachChannelIsRoundedToItsMasksWidth) {
    const PixelLayout rgb24 = *LayoutOf(0xFF0000, 0xFF00, 0xFF, 24, 32, false);
    const PixelLayout rgb565 = *LayoutOf(0xF800, 0x7E0, 0x1F, 16, 16, false);
    const PixelLayout rgb30 = *LayoutOf(0x3FF00000, 0xFFC00, 0x3FF, 30, 32, false);
    const Rgb brown{0xAA, 0x55, 0x00};
    const Rgb white{0xFF, 0xFF, 0xFF};
    EXPECT_EQ(PixelOf(rgb24, brown), 0xAA5500u);
    // 0xAA of 255 is 20.7 of 31 and 0x55 is 21.0 of 63; 0xAA is 682.0 of 1023, 0x55 341.0.
    EXPECT_EQ(PixelOf(rgb565, brown), (21u << 11) | (21u << 5));
    EXPECT_EQ(PixelOf(rgb30, brown), (682u << 20) | (341u << 10));
    EXPECT_EQ(PixelOf(rgb565, white), 0xFFFFu);
    EXPECT_EQ(PixelOf(rgb30, white), 0x3FFFFFFFu);
    EXPECT_EQ(PixelOf(rgb30, {0, 0, 0}), 0u);
}

// An image of `layout` filled with a byte no pixel of the test has, painted and read back.
struct Image {
    PixelLayout layout;
    int32_t bytes;
    std::vector<uint8_t> data;
    ImageRows rows;

    Image(const PixelLayout& l, int32_t width, int32_t height)
        : layout(l), bytes(l.bitsPerPixel / 8) {
        const int32_t bytesPerLine = (width * bytes + 3) / 4 * 4;
        data.assign(static_cast<size_t>(bytesPerLine * height), 0xEE);
        rows = {data.data(), width, height, bytesPerLine};
    }
    // The pixel at (x, y) in the machine's order, from the server's bytes.
    uint32_t At(int32_t x, int32_t y) const {
        const uint8_t* p = data.data() + y * rows.bytesPerLine + x * bytes;
        uint32_t v = 0;
        for (int32_t b = 0; b < bytes; ++b) {
            const int32_t place = layout.mostSignificantFirst ? bytes - 1 - b : b;
            v |= uint32_t{p[b]} << (8 * place);
        }
        return v;
    }
    bool Untouched(int32_t x, int32_t y) const {
        const uint8_t* p = data.data() + y * rows.bytesPerLine + x * bytes;
        for (int32_t b = 0; b < bytes; ++b) {
            if (p[b] != 0xEE) {
                return false;
            }
        }
        return true;
    }
};

TEST(PixelLayout, ThePaintedImageIsThePictureScaledAndCentredOnBlack) {
    // A 4 x 3 picture of distinct colours, twice its size in an 11 x 8 image: placed at
    // (1, 1), with black bars of one column on the left and two on the right, one row above
    // and below.
    const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const VideoView view{pixels, 4, 3, &Colours};
    const int32_t width = 11, height = 8;
    const Placement place = PlacePicture(width, height, view.width, view.height);
    ASSERT_EQ(place.scale, 2);
    ASSERT_EQ(place.left, 1);
    ASSERT_EQ(place.top, 1);
    // Parts of the bars and of the picture: the top left, the bottom right, all of it.
    const PixelRect areas[] = {{0, 0, 7, 5}, {5, 3, 6, 5}, {0, 0, width, height}};
    for (const bool msb : {false, true}) {
        const PixelLayout layouts[] = {
            *LayoutOf(0xFF0000, 0xFF00, 0xFF, 24, 32, msb),
            *LayoutOf(0xFF0000, 0xFF00, 0xFF, 24, 24, msb),
            *LayoutOf(0xF800, 0x7E0, 0x1F, 16, 16, msb),
            *LayoutOf(0x3FF00000, 0xFFC00, 0x3FF, 30, 32, msb),
        };
        for (const PixelLayout& layout : layouts) {
            for (const PixelRect& area : areas) {
                Image image(layout, width, height);
                PixelPainter painter(layout, Colours);
                painter.Paint(view, place, area, image.rows);
                for (int32_t y = 0; y < height; ++y) {
                    for (int32_t x = 0; x < width; ++x) {
                        const auto what = ::testing::Message()
                                          << "bits " << layout.bitsPerPixel << ", msb " << msb
                                          << ", area at " << area.x << "," << area.y << ": " << x
                                          << "," << y;
                        if (!Covers(area, {x, y, 1, 1})) {
                            EXPECT_TRUE(image.Untouched(x, y)) << what;
                            continue;
                        }
                        const bool inPicture = x >= 1 && x < 9 && y >= 1 && y < 7;
                        const uint8_t index =
                            inPicture ? pixels[(y - 1) / 2 * view.width + (x - 1) / 2] : 0;
                        EXPECT_EQ(image.At(x, y), PixelOf(layout, Colours[index])) << what;
                    }
                }
            }
        }
    }
}

}  // namespace
