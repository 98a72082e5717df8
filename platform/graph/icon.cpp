/*
 * Draws the icon at one size: it turns away unsuitable canvases before writing anything, clears
 * the rest to 0, then rasterises the frame and the scaled balls over that.
 */
#include "platform/graph/icon.h"

#include <algorithm>

bool PaintIcon(Canvas& canvas) {
    const int32_t size = canvas.width;
    if (canvas.pixels == nullptr || canvas.height != size || size < IconMinSize ||
        size > IconMaxSize) {
        return false;
    }
    std::fill_n(canvas.pixels, size * size, uint8_t{0});
    const int32_t near = 1;
    const int32_t far = size - 2;
    RasterRectangle(canvas, near, near, far, far, IconFrameColor);
    for (const IconBall& ball : IconBalls) {
        // At size 16 a radius of 10 becomes (2 * 10 * 13 + 61) / 122 = 2.
        const int32_t r = IconScaleRadius(ball.radius, size);
        RasterEllipse(canvas, IconScaleCoordinate(ball.x, size), IconScaleCoordinate(ball.y, size),
                      r, r, ball.color);
    }
    return true;
}
