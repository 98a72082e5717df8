#include "platform/raster.h"

#include <algorithm>
#include <utility>

// All coordinates are carried in 64 bits: a centre anywhere in int32 plus a radius up to
// RasterMaxRadius (2^18) never overflows. The midpoint decision values are 4 F near the
// curve and change by at most 8 r^3 per step, so with r <= 2^18 they stay below about 2^60.
// The few products that can exceed 64 bits (line clipping over the whole int32 plane, the
// enclosure test) use 128-bit integers.

namespace {

using i64 = int64_t;
using i128 = __int128;

bool Inside(const Canvas& canvas, i64 x, i64 y) {
    return x >= 0 && x < canvas.width && y >= 0 && y < canvas.height;
}

void Put(Canvas& canvas, i64 x, i64 y, uint8_t color) {
    if (Inside(canvas, x, y)) {
        canvas.pixels[y * canvas.width + x] = color;
    }
}

// Offsets o >= 0 for which c - o or c + o lies in [0, n), n >= 1: exactly the range [lo, hi].
struct Offsets {
    i64 lo;
    i64 hi;
};

Offsets VisibleOffsets(i64 c, i64 n) {
    const i64 lo = c < 0 ? -c : (c >= n ? c - (n - 1) : 0);
    return {lo, std::max(c, n - 1 - c)};
}

i128 FloorDiv(i128 a, i128 b) {  // b > 0
    const i128 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

i128 CeilDiv(i128 a, i128 b) {  // b > 0
    const i128 q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

// The line with coordinates possibly past int32 (the ellipse's degenerate cases). Walks the
// longer ("major") axis from its smaller end; the step i along it has the minor offset
// k(i) = floor((2 i dmin + dmaj) / (2 dmaj)). Only the steps whose pixel is on the canvas are
// visited: their range follows from k(i) in closed form.
void Line(Canvas& canvas, i64 x1, i64 y1, i64 x2, i64 y2, uint8_t color) {
    const bool steep = (y2 > y1 ? y2 - y1 : y1 - y2) > (x2 > x1 ? x2 - x1 : x1 - x2);
    if (steep) {
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const i64 majorSize = steep ? canvas.height : canvas.width;
    const i64 minorSize = steep ? canvas.width : canvas.height;
    const i64 dmaj = x2 - x1;
    const i64 dmin = y2 >= y1 ? y2 - y1 : y1 - y2;
    const i64 step = y2 >= y1 ? 1 : -1;

    i64 first = std::max<i64>(0, -x1);
    i64 last = std::min(dmaj, majorSize - 1 - x1);
    if (first > last) {
        return;
    }
    // Minor offsets that land on the canvas, then the steps that have them.
    i64 kLo = step > 0 ? -y1 : y1 - (minorSize - 1);
    i64 kHi = step > 0 ? minorSize - 1 - y1 : y1;
    kLo = std::max<i64>(kLo, 0);
    kHi = std::min(kHi, dmin);
    if (kLo > kHi) {
        return;
    }
    i64 k = 0;
    i64 err = 0;  // (2 i dmin + dmaj) mod (2 dmaj)
    if (dmin > 0) {
        const i128 twoMaj = i128{2} * dmaj;
        const i128 twoMin = i128{2} * dmin;
        first = std::max(first, static_cast<i64>(CeilDiv(twoMaj * kLo - dmaj, twoMin)));
        last = std::min(last, static_cast<i64>(FloorDiv(twoMaj * (kHi + 1) - dmaj - 1, twoMin)));
        if (first > last) {
            return;
        }
        const i128 num = twoMin * first + dmaj;
        k = static_cast<i64>(num / twoMaj);
        err = static_cast<i64>(num % twoMaj);
    }
    for (i64 i = first; i <= last; ++i) {
        const i64 major = x1 + i;
        const i64 minor = y1 + step * k;
        if (steep) {
            Put(canvas, minor, major, color);
        } else {
            Put(canvas, major, minor, color);
        }
        err += 2 * dmin;
        if (err >= 2 * dmaj) {
            err -= 2 * dmaj;
            ++k;
        }
    }
}

// Plots the points of one quadrant mirrored into all four, each once.
struct Mirror {
    Canvas& canvas;
    i64 cx;
    i64 cy;
    uint8_t color;

    void Put4(i64 dx, i64 dy) const {
        Put(canvas, cx + dx, cy + dy, color);
        if (dx != 0) {
            Put(canvas, cx - dx, cy + dy, color);
        }
        if (dy != 0) {
            Put(canvas, cx + dx, cy - dy, color);
            if (dx != 0) {
                Put(canvas, cx - dx, cy - dy, color);
            }
        }
    }
};

// The same for a shape whose bounding box lies on the canvas: no clipping, and points on an
// axis are simply written twice.
struct UnclippedMirror {
    uint8_t* centre;
    i64 stride;
    uint8_t color;

    void Put4(i64 dx, i64 dy) const {
        uint8_t* below = centre + dy * stride;
        uint8_t* above = centre - dy * stride;
        below[dx] = color;
        below[-dx] = color;
        above[dx] = color;
        above[-dx] = color;
    }
};

// Midpoint circle over the octant x <= y, mirrored eight ways. Where the octant reaches the
// diagonal by a horizontal step, the diagonal pixel would make an L-shaped corner with its
// mirror image, so it is left out: the two neighbours already touch corner to corner.
template <class Mirror>
void CircleOutline(const Mirror& m, i64 r, Offsets xs, Offsets ys) {
    i64 x = 0;
    i64 y = r;
    i64 d = 1 - r;  // F(x + 1, y - 1/2) - 1/4, where F = x^2 + y^2 - r^2
    i64 prevY = y;
    while (x <= y) {
        if (!(x == y && x > 0 && prevY == y)) {
            m.Put4(x, y);
            if (x != y) {
                m.Put4(y, x);
            }
        }
        // The images (±x, ±y) move outwards in x and inwards in y; the images (±y, ±x) the
        // other way round. Once neither can reach the canvas any more, stop.
        const bool doneA = x > xs.hi || y < ys.lo;
        const bool doneB = y < xs.lo || x > ys.hi;
        if (doneA && doneB) {
            return;
        }
        prevY = y;
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
}

// Takes the quadrant path point by point and plots it into four quadrants, leaving out a
// point where a horizontal and a vertical step meet (an L-shaped corner): its neighbours then
// touch diagonally, so the outline stays 8-connected and one pixel wide.
template <class Mirror>
class ThinPath {
  public:
    explicit ThinPath(const Mirror& m) : m_(m) {}

    void Push(i64 x, i64 y) {
        if (!hasPending_) {
            pending_ = {x, y};
            hasPending_ = true;
            return;
        }
        if (hasPrev_) {
            const bool inHorizontal = pending_.y == prev_.y;
            const bool inVertical = pending_.x == prev_.x;
            const bool outHorizontal = y == pending_.y;
            const bool outVertical = x == pending_.x;
            if ((inHorizontal && outVertical) || (inVertical && outHorizontal)) {
                pending_ = {x, y};
                return;
            }
        }
        m_.Put4(pending_.x, pending_.y);
        prev_ = pending_;
        hasPrev_ = true;
        pending_ = {x, y};
    }

    void Finish() {
        if (hasPending_) {
            m_.Put4(pending_.x, pending_.y);
        }
    }

  private:
    struct Point {
        i64 x = 0;
        i64 y = 0;
    };
    const Mirror& m_;
    Point prev_;
    Point pending_;
    bool hasPrev_ = false;
    bool hasPending_ = false;
};

// Midpoint ellipse over the quadrant from (0, ry) to (rx, 0), as a staircase of right, down
// and diagonal steps. F = ry^2 x^2 + rx^2 y^2 - rx^2 ry^2 is tested at two midpoints: h at
// (x + 1, y - 1/2) says whether the next column still meets the curve in this row, v at
// (x + 1/2, y - 1) whether the next row still meets it in this column. So the flat part is
// picked column by column and the steep part row by row, with no separate regions whose
// hand-over could skip a pixel on very flat or very tall ellipses. The last row is the tip:
// it runs out to rx. h and v hold 4 F and are updated by differences only.
template <class Mirror>
void EllipseOutline(const Mirror& m, i64 rx, i64 ry, Offsets xs, Offsets ys) {
    const i64 a2 = rx * rx;
    const i64 b2 = ry * ry;
    ThinPath<Mirror> path(m);
    i64 x = 0;
    i64 y = ry;
    i64 h = 4 * b2 + a2 * (1 - 4 * ry);  // 4 F(1, ry - 1/2)
    i64 v = b2 + a2 * (4 - 8 * ry);      // 4 F(1/2, ry - 1)
    const auto right = [&] {
        h += 4 * b2 * (2 * x + 3);
        v += 8 * b2 * (x + 1);
        ++x;
    };
    const auto down = [&] {
        h -= 8 * a2 * (y - 1);
        v -= 4 * a2 * (2 * y - 3);
        --y;
    };
    path.Push(x, y);
    while (y > 0 || x < rx) {
        if (y == 0 || h < 0) {
            right();
        } else if (v > 0) {
            down();
        } else {
            right();
            down();
        }
        path.Push(x, y);
        // x only grows and y only shrinks along the path: past these, nothing comes back.
        if (x > xs.hi || y < ys.lo) {
            break;
        }
    }
    path.Finish();
}

template <class Mirror>
void Outline(const Mirror& m, i64 rx, i64 ry, Offsets xs, Offsets ys) {
    if (rx == ry) {
        CircleOutline(m, rx, xs, ys);
    } else {
        EllipseOutline(m, rx, ry, xs, ys);
    }
}

// True when the canvas, grown by one pixel on every side, lies strictly inside the ellipse:
// every outline pixel is within one pixel of the curve, so none can be on the canvas.
bool EnclosesCanvas(const Canvas& canvas, i64 cx, i64 cy, i64 rx, i64 ry) {
    const i64 fx = std::max(cx + 1, canvas.width - cx);  // farthest column offset, grown
    const i64 fy = std::max(cy + 1, canvas.height - cy);
    if (fx >= rx || fy >= ry) {
        return false;
    }
    const i128 a2 = i128{rx} * rx;
    const i128 b2 = i128{ry} * ry;
    return b2 * fx * fx + a2 * fy * fy < a2 * b2;
}

}  // namespace

void RasterEllipse(Canvas& canvas, int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint8_t color) {
    if (canvas.pixels == nullptr || canvas.width <= 0 || canvas.height <= 0) {
        return;
    }
    if (rx < 0 || ry < 0 || rx > RasterMaxRadius || ry > RasterMaxRadius) {
        return;
    }
    const Offsets xs = VisibleOffsets(cx, canvas.width);
    const Offsets ys = VisibleOffsets(cy, canvas.height);
    if (xs.lo > rx || ys.lo > ry) {
        return;  // the bounding box misses the canvas
    }
    if (rx == 0 || ry == 0) {
        Line(canvas, i64{cx} - rx, i64{cy} - ry, i64{cx} + rx, i64{cy} + ry, color);
        return;
    }
    if (EnclosesCanvas(canvas, cx, cy, rx, ry)) {
        return;
    }
    const bool onCanvas = i64{cx} - rx >= 0 && i64{cx} + rx < canvas.width && i64{cy} - ry >= 0 &&
                          i64{cy} + ry < canvas.height;
    if (onCanvas) {
        const UnclippedMirror mirror{canvas.pixels + i64{cy} * canvas.width + cx, canvas.width,
                                     color};
        Outline(mirror, rx, ry, xs, ys);
    } else {
        const Mirror mirror{canvas, cx, cy, color};
        Outline(mirror, rx, ry, xs, ys);
    }
}

void RasterLine(Canvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t color) {
    if (canvas.pixels == nullptr || canvas.width <= 0 || canvas.height <= 0) {
        return;
    }
    Line(canvas, x1, y1, x2, y2, color);
}
