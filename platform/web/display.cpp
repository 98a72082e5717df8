// The display as the page's canvas. The page is handed the picture at its own size: video
// memory expanded through the palette into RGBA, only the parts the kernel changed since the
// last refresh. The page shows it where balls_place_picture says (page_fit.h): by whole
// multiples or, on a phone, by the nearest device pixels, with sharp pixels, centred on black,
// or shrunk whole when it does not fit once.
#include <emscripten.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/graph/display.h"
#include "platform/web/page.h"
#include "platform/web/page_fit.h"

namespace {

struct ScreenState {
    bool open = false;
    VideoView view;
    MappedPalette mapped{};
    std::vector<uint32_t> rgba;  // view.width * view.height canvas pixels
};
ScreenState screen;

// RGBA in memory, alpha opaque: the byte order of the canvas's image data.
uint32_t CanvasPixel(const Rgb& c) {
    return uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16 | 0xFF000000u;
}

// Expands the changed rectangles, then hands the canvas their union in one copy: the browser's
// cost of a present is nearly all in showing a changed canvas at all, little in how many pixels
// or pieces change (docs/performance-web.md).
void Present(std::span<const PixelRect> changed) {
    const VideoView& view = screen.view;
    PixelRect all;
    for (const PixelRect& rect : changed) {
        for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
            const size_t row = static_cast<size_t>(y) * static_cast<size_t>(view.width);
            ExpandRow(view.pixels + row, 0, 1, rect.x, rect.x + rect.width, screen.mapped,
                      screen.rgba.data() + row + rect.x);
        }
        all = Union(all, rect);
    }
    balls_screen_present(screen.rgba.data(), view.width, view.height, all.x, all.y, all.width,
                         all.height);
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
    screen.rgba.assign(static_cast<size_t>(view.width) * static_cast<size_t>(view.height),
                       screen.mapped[0]);
    screen.open = true;
    // The whole picture, from the start.
    const PixelRect all{0, 0, view.width, view.height};
    Present({&all, 1});
    return DisplayOpenResult::Opened;
}

void DisplayRefresh(std::span<const PixelRect> changed) {
    if (screen.open) {
        Present(changed);
    }
}

void DisplayClose() {
    // The canvas keeps the last picture, and the page goes on placing it.
    screen = ScreenState{};
}
