// The icon at every size it is drawn at: the frame whole, the balls apart from each other and
// from the frame, every ball there; canvases it cannot fill are left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/graph/icon.h"

namespace {

std::vector<uint8_t> Paint(int32_t size) {
    std::vector<uint8_t> pixels(size_t(size) * size_t(size), 99);
    Canvas canvas{pixels.data(), size, size};
    EXPECT_TRUE(PaintIcon(canvas));
    return pixels;
}

TEST(Icon, EverySizeShowsTheFrameAndTheBallsApart) {
    for (int32_t size = IconMinSize; size <= IconMaxSize; ++size) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> p = Paint(size);
        auto at = [&](int32_t x, int32_t y) { return p[size_t(y) * size_t(size) + size_t(x)]; };
        const int32_t far = size - 2;
        for (int32_t k = 0; k < size; ++k) {
            ASSERT_EQ(at(k, 0), 0);
            ASSERT_EQ(at(0, k), 0);
            ASSERT_EQ(at(k, size - 1), 0);
            ASSERT_EQ(at(size - 1, k), 0);
            if (k >= 1 && k <= far) {
                ASSERT_EQ(at(k, 1), IconFrameColor);
                ASSERT_EQ(at(1, k), IconFrameColor);
                ASSERT_EQ(at(k, far), IconFrameColor);
                ASSERT_EQ(at(far, k), IconFrameColor);
            }
        }
        // Inside the frame, a coloured pixel has only black and its own colour around it, so
        // no two outlines meet and none touches the frame.
        std::set<uint8_t> colors;
        for (int32_t y = 2; y < far; ++y) {
            for (int32_t x = 2; x < far; ++x) {
                const uint8_t c = at(x, y);
                if (c == 0) {
                    continue;
                }
                colors.insert(c);
                for (int32_t dy = -1; dy <= 1; ++dy) {
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        const uint8_t n = at(x + dx, y + dy);
                        ASSERT_TRUE(n == 0 || n == c) << "colour " << int(c) << " at (" << x << ", "
                                                      << y << ") meets " << int(n);
                    }
                }
            }
        }
        std::set<uint8_t> want;
        for (const IconBall& ball : IconBalls) {
            want.insert(ball.color);
        }
        EXPECT_EQ(colors, want);
    }
}

TEST(Icon, TheGridSizeIsTheLayoutItself) {
    const std::vector<uint8_t> p = Paint(IconGrid);
    for (const IconBall& ball : IconBalls) {
        // The outline crosses the horizontal through its centre at exactly its radius.
        const size_t row = size_t(ball.y) * IconGrid;
        EXPECT_EQ(p[row + size_t(ball.x + ball.radius)], ball.color);
        EXPECT_EQ(p[row + size_t(ball.x - ball.radius)], ball.color);
        EXPECT_EQ(p[row + size_t(ball.x)], 0);
    }
}

TEST(Icon, CanvasesItCannotFillAreLeftAlone) {
    struct Case {
        int32_t width;
        int32_t height;
    };
    for (const Case c : {Case{15, 15}, Case{65, 65}, Case{32, 31}, Case{0, 0}, Case{-16, -16}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        std::vector<uint8_t> pixels(100 * 100, 99);
        Canvas canvas{pixels.data(), c.width, c.height};
        EXPECT_FALSE(PaintIcon(canvas));
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t v) { return v == 99; }));
    }
    Canvas none{nullptr, 32, 32};
    EXPECT_FALSE(PaintIcon(none));
}

}  // namespace
