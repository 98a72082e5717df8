// The display as the page's canvas. The page is handed the picture at its own size: video
// memory expanded through the palette into RGBA, only the parts the kernel changed since the
// last refresh. The page shows it where balls_place_picture says (page_fit.h): by whole
// multiples or, on a phone, by the nearest device pixels, with sharp pixels, centred on black,
// or shrunk whole when it does not fit once.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "platform/graph/display.h"
#include "platform/web/page.h"
#include "platform/web/page_fit.h"

namespace {

struct ScreenState {
    bool open = false;
    VideoView view;
    MappedPalette mapped{};
    std::unique_ptr<uint32_t[]> rgba;  // view.width * view.height canvas pixels
};
ScreenState screen;

// RGBA in memory, alpha opaque: the byte order of the canvas's image data.
uint32_t CanvasPixel(const Rgb& c) {
    return uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16 | 0xFF000000u;
}

// Whether every pixel of the row shows colour 0 (the low four bits of its palette index), eight
// at a time.
bool ShowsColourZero(const uint8_t* row, int32_t width) {
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        uint64_t eight;
        std::memcpy(&eight, row + x, sizeof eight);
        if ((eight & 0x0F0F0F0F0F0F0F0Full) != 0) {
            return false;
        }
    }
    for (; x < width; ++x) {
        if ((row[x] & 0x0F) != 0) {
            return false;
        }
    }
    return true;
}

void ExpandRows(const PixelRect& rect) {
    const VideoView& view = screen.view;
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(view.width);
        ExpandRow(view.pixels + row, 0, 1, rect.x, rect.x + rect.width, screen.mapped,
                  screen.rgba.get() + row + rect.x);
    }
}

// Hands the canvas the rectangle `all` of the expanded picture in one copy: the browser's cost
// of a present is nearly all in showing a changed canvas at all, little in how many pixels or
// pieces change (docs/performance-web.md).
void Present(const PixelRect& all) {
    balls_screen_present(screen.rgba.get(), screen.view.width, screen.view.height, all.x, all.y,
                         all.width, all.height);
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void balls_place_picture(int32_t areaWidth, int32_t areaHeight,
                                                         int32_t width, int32_t height,
                                                         double pixelRatio, int32_t* placed) {
    const PagePlacement place = PlaceOnPage(areaWidth, areaHeight, width, height, pixelRatio);
    placed[0] = place.shown.x;
    placed[1] = place.shown.y;
    placed[2] = place.shown.width;
    placed[3] = place.shown.height;
    placed[4] = static_cast<int32_t>(place.scaling);
}

bool DisplayDetect() {
    return balls_screen_detect() != 0;
}

DisplayOpenResult DisplayOpen(const VideoView& view) {
    if (screen.open || view.pixels == nullptr || view.palette == nullptr || view.width <= 0 ||
        view.height <= 0) {
        return DisplayOpenResult::CannotShow;
    }
    if (balls_screen_open(view.width, view.height) == 0) {
        return DisplayOpenResult::CannotShow;
    }
    screen.view = view;
    for (size_t i = 0; i < screen.mapped.size(); ++i) {
        screen.mapped[i] = CanvasPixel((*view.palette)[i]);
    }
    // The whole picture, from the start. As the kernel opens it, it is all colour 0: the canvas
    // is filled with that colour at once, before the expanded pixels (1.2 MB of memory touched
    // for the first time, a millisecond) are made for the presents that follow.
    const size_t width = static_cast<size_t>(view.width);
    bool plain = true;
    for (int32_t y = 0; y < view.height && plain; ++y) {
        plain = ShowsColourZero(view.pixels + static_cast<size_t>(y) * width, view.width);
    }
    if (plain) {
        balls_screen_fill(screen.mapped[0]);
    }
    // Colour 0 everywhere: one row, then copied on in ever larger blocks (copies that long are
    // the browser's own); then the rows that show more.
    const size_t pixels = width * static_cast<size_t>(view.height);
    screen.rgba.reset(new uint32_t[pixels]);
    uint32_t* rgba = screen.rgba.get();
    std::fill_n(rgba, width, screen.mapped[0]);
    for (size_t done = width; done < pixels; done *= 2) {
        std::memcpy(rgba + done, rgba, std::min(done, pixels - done) * sizeof *rgba);
    }
    screen.open = true;
    if (!plain) {
        for (int32_t y = 0; y < view.height; ++y) {
            if (!ShowsColourZero(view.pixels + static_cast<size_t>(y) * width, view.width)) {
                ExpandRows({0, y, view.width, 1});
            }
        }
        Present({0, 0, view.width, view.height});
    }
    return DisplayOpenResult::Opened;
}

void DisplayRefresh(std::span<const PixelRect> changed) {
    if (!screen.open) {
        return;
    }
    PixelRect all;
    for (const PixelRect& rect : changed) {
        ExpandRows(rect);
        all = Union(all, rect);
    }
    Present(all);
}

void DisplayClose() {
    // The canvas keeps the last picture, and the page goes on placing it.
    screen = ScreenState{};
}
