#pragma once
// Small canvases for the rasteriser's tests, and the rules every outline must keep: an image
// of set pixels, shapes drawn into one, connected pieces, leaks to the border, and the outline's
// closeness to its curve. Used by raster_outline_test.cpp and raster_line_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/graph/raster.h"

namespace raster_image {

struct Image {
    int32_t width;
    int32_t height;
    std::vector<uint8_t> pixels;

    Image(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
    Canvas canvas() { return {pixels.data(), width, height}; }
    uint8_t at(int64_t x, int64_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[y * width + x] : 0;
    }
    bool set(int64_t x, int64_t y) const { return at(x, y) != 0; }
    int count() const {
        return static_cast<int>(
            std::count_if(pixels.begin(), pixels.end(), [](uint8_t p) { return p != 0; }));
    }
};

// Compares `got` with the window of `want` whose top-left corner is (ox, oy), and names the
// first pixel that differs.
inline testing::AssertionResult SamePixels(const Image& got, const Image& want, int32_t ox = 0,
                                           int32_t oy = 0) {
    int differ = 0;
    std::string first;
    for (int32_t y = 0; y < got.height; ++y) {
        for (int32_t x = 0; x < got.width; ++x) {
            const int g = got.at(x, y);
            const int w = want.at(x + ox, y + oy);
            if (g != w && differ++ == 0) {
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                        std::to_string(g) + ", expected " + std::to_string(w);
            }
        }
    }
    if (differ == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << differ << " pixels differ; the first, in row order: " << first;
}

// '#' is a set pixel (colour 1), anything else background.
inline Image Picture(const std::vector<std::string>& rows) {
    Image img(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y) {
        for (size_t x = 0; x < rows[y].size(); ++x) {
            img.pixels[y * img.width + x] = rows[y][x] == '#' ? 1 : 0;
        }
    }
    return img;
}

inline Image Ellipse(int32_t w, int32_t h, int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
    Image img(w, h);
    Canvas c = img.canvas();
    RasterEllipse(c, cx, cy, rx, ry, 1);
    return img;
}

inline Image Line(int32_t w, int32_t h, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Image img(w, h);
    Canvas c = img.canvas();
    RasterLine(c, x1, y1, x2, y2, 1);
    return img;
}

inline int Components8(const Image& img) {
    std::vector<bool> seen(img.pixels.size());
    int components = 0;
    for (int32_t start = 0; start < img.width * img.height; ++start) {
        if (!img.pixels[start] || seen[start]) {
            continue;
        }
        ++components;
        std::vector<int32_t> stack{start};
        seen[start] = true;
        while (!stack.empty()) {
            const int32_t p = stack.back();
            stack.pop_back();
            const int32_t x = p % img.width;
            const int32_t y = p / img.width;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int32_t q = (y + dy) * img.width + x + dx;
                    if (img.set(x + dx, y + dy) && !seen[q]) {
                        seen[q] = true;
                        stack.push_back(q);
                    }
                }
            }
        }
    }
    return components;
}

// True when the background reachable from (x, y) by 4-steps touches the image border: the
// outline around (x, y) has a gap.
inline bool LeaksToBorder(const Image& img, int32_t x0, int32_t y0) {
    std::vector<bool> seen(img.pixels.size());
    std::vector<std::pair<int32_t, int32_t>> stack{{x0, y0}};
    seen[y0 * img.width + x0] = true;
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        if (x == 0 || y == 0 || x == img.width - 1 || y == img.height - 1) {
            return true;
        }
        const int32_t next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (const auto& n : next) {
            const int32_t q = n[1] * img.width + n[0];
            if (!img.set(n[0], n[1]) && !seen[q]) {
                seen[q] = true;
                stack.push_back({n[0], n[1]});
            }
        }
    }
    return false;
}

// Checks everything an outline drawn wholly on the canvas must be, centred on (cx, cy).
inline void ExpectGoodOutline(const Image& img, int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
    SCOPED_TRACE("rx " + std::to_string(rx) + " ry " + std::to_string(ry));
    ASSERT_TRUE(img.set(cx + rx, cy) && img.set(cx - rx, cy) && img.set(cx, cy + ry) &&
                img.set(cx, cy - ry))
        << "the four ends of the axes belong to the outline";
    EXPECT_EQ(Components8(img), 1) << "8-connected";
    EXPECT_FALSE(img.set(cx, cy));
    EXPECT_FALSE(LeaksToBorder(img, cx, cy)) << "closed";

    const double a = rx;
    const double b = ry;
    const auto f = [&](double x, double y) { return x * x / (a * a) + y * y / (b * b) - 1; };
    for (int32_t y = 0; y < img.height; ++y) {
        for (int32_t x = 0; x < img.width; ++x) {
            if (!img.set(x, y)) {
                continue;
            }
            const std::string at = "pixel (" + std::to_string(x - cx) + ", " +
                                   std::to_string(y - cy) + ") from the centre";
            EXPECT_TRUE(img.set(2 * cx - x, y) && img.set(x, 2 * cy - y))
                << at << " has no mirror image";
            // One pixel wide: no pixel with both a horizontal and a vertical neighbour (such
            // an L-shaped corner could lose its middle pixel and stay connected).
            const bool horizontal = img.set(x - 1, y) || img.set(x + 1, y);
            const bool vertical = img.set(x, y - 1) || img.set(x, y + 1);
            EXPECT_FALSE(horizontal && vertical) << at << " is the corner of an L";
            // The curve crosses the pixel's horizontal or vertical centre line within half a
            // pixel of its centre.
            const double px = std::abs(x - cx);
            const double py = std::abs(y - cy);
            const bool alongX = f(std::max(0.0, px - 0.5), py) <= 0 && f(px + 0.5, py) >= 0;
            const bool alongY = f(px, std::max(0.0, py - 0.5)) <= 0 && f(px, py + 0.5) >= 0;
            EXPECT_TRUE(alongX || alongY) << at << " is more than half a pixel off the curve";
        }
    }
}

}  // namespace raster_image
