#include "platform/graph/raster.h"

#include <algorithm>
#include <utility>

// All coordinates are carried in 64 bits: a centre anywhere in int32 plus a radius up to
// RasterMaxRadius (2^18) never overflows. The midpoint decision values are 4 F near the
// curve and change by at most 8 r^3 per step, so with r <= 2^18 they stay below about 2^60.
// The few products that can exceed 64 bits (line clipping over the whole int32 plane, the
// enclosure test) are split into 64-bit pieces below, so every machine computes them alike.

namespace {

using i64 = int64_t;
using u64 = uint64_t;

// floor(a * b / c) and the remainder, exactly, for a and b below 2^35 and c from 1 to 2^35,
// when the quotient fits in 64 bits. b is split at bit 18: a * (b >> 18) stays below 2^52,
// and each partial remainder times 2^18 plus a * (b & (2^18 - 1)) below 2^54.
struct QuotRem {
    u64 quot;
    u64 rem;
};
QuotRem MulDiv(u64 a, u64 b, u64 c) {
    constexpr int Split = 18;
    const u64 high = a * (b >> Split);
    const u64 low = a * (b & ((u64{1} << Split) - 1));
    const u64 rest = ((high % c) << Split) + low;
    return {((high / c) << Split) + rest / c, rest % c};
}

// An unsigned 128-bit value as two halves, for the enclosure test's products.
struct Wide {
    u64 high;
    u64 low;
    bool operator<(const Wide& o) const { return high != o.high ? high < o.high : low < o.low; }
};

Wide Multiply(u64 a, u64 b) {
    const u64 a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const u64 b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const u64 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const u64 middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
}

Wide Add(Wide a, Wide b) {
    const u64 low = a.low + b.low;
    return {a.high + b.high + (low < a.low ? 1 : 0), low};
}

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

// The line with coordinates possibly past int32 (the ellipse's degenerate cases). Walks the
// longer ("major") axis from its smaller end; the step i along it has the minor offset
// k(i) = floor((2 i dmin + dmaj) / (2 dmaj)). Only the steps whose pixel is on the canvas are
// visited: their range follows from k(i) in closed form.
// The steps of a line from major 0 to dmaj whose minor offset k lies in kLo..kHi, narrowed
// from first..last, with the offset and the error term at the first of them. Step i has minor
// offset k(i) = floor((2 i dmin + dmaj) / (2 dmaj)), so the first step with k >= kLo is
// ceil(dmaj (2 kLo - 1) / (2 dmin)) and the last with k <= kHi is
// floor((dmaj (2 kHi + 1) - 1) / (2 dmin)). dmaj and dmin are below 2^33 and kLo <= kHi <= dmin,
// so every factor is below 2^35 and every quotient below 2^35: MulDiv's range.
struct LineSteps {
    i64 first;
    i64 last;
    i64 k = 0;
    i64 err = 0;  // (2 first dmin + dmaj) mod (2 dmaj)
};

LineSteps ClipSteps(i64 dmaj, i64 dmin, i64 kLo, i64 kHi, i64 first, i64 last) {
    LineSteps steps{first, last};
    if (dmin == 0) {
        return steps;
    }
    const u64 twoMin = 2 * static_cast<u64>(dmin);
    const u64 twoMaj = 2 * static_cast<u64>(dmaj);
    if (kLo > 0) {
        const QuotRem q = MulDiv(static_cast<u64>(dmaj), 2 * static_cast<u64>(kLo) - 1, twoMin);
        steps.first = std::max(steps.first, static_cast<i64>(q.quot + (q.rem != 0 ? 1 : 0)));
    }
    const QuotRem q = MulDiv(static_cast<u64>(dmaj), 2 * static_cast<u64>(kHi) + 1, twoMin);
    steps.last = std::min(steps.last, static_cast<i64>(q.rem != 0 ? q.quot : q.quot - 1));
    if (steps.first > steps.last) {
        return steps;
    }
    // 2 first dmin + dmaj, divided by 2 dmaj: first <= dmaj, so the quotient is at most dmin.
    QuotRem start = MulDiv(twoMin, static_cast<u64>(steps.first), twoMaj);
    start.rem += static_cast<u64>(dmaj);
    if (start.rem >= twoMaj) {
        start.rem -= twoMaj;
        ++start.quot;
    }
    steps.k = static_cast<i64>(start.quot);
    steps.err = static_cast<i64>(start.rem);
    return steps;
}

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

    const i64 first = std::max<i64>(0, -x1);
    const i64 last = std::min(dmaj, majorSize - 1 - x1);
    // Minor offsets that land on the canvas, then the steps that have them.
    const i64 kLo = std::max<i64>(step > 0 ? -y1 : y1 - (minorSize - 1), 0);
    const i64 kHi = std::min(step > 0 ? minorSize - 1 - y1 : y1, dmin);
    if (first > last || kLo > kHi) {
        return;
    }
    LineSteps steps = ClipSteps(dmaj, dmin, kLo, kHi, first, last);
    for (i64 i = steps.first; i <= steps.last; ++i) {
        const i64 major = x1 + i;
        const i64 minor = y1 + step * steps.k;
        if (steep) {
            Put(canvas, minor, major, color);
        } else {
            Put(canvas, major, minor, color);
        }
        steps.err += 2 * dmin;
        if (steps.err >= 2 * dmaj) {
            steps.err -= 2 * dmaj;
            ++steps.k;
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
    // Radii up to 2^18 and fx < rx, fy < ry: each square below 2^36, each product below 2^72.
    const u64 a2 = static_cast<u64>(rx) * static_cast<u64>(rx);
    const u64 b2 = static_cast<u64>(ry) * static_cast<u64>(ry);
    const u64 fx2 = static_cast<u64>(fx) * static_cast<u64>(fx);
    const u64 fy2 = static_cast<u64>(fy) * static_cast<u64>(fy);
    return Add(Multiply(b2, fx2), Multiply(a2, fy2)) < Multiply(a2, b2);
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

void RasterRectangle(Canvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     uint8_t color) {
    RasterLine(canvas, x1, y1, x2, y1, color);
    RasterLine(canvas, x2, y1, x2, y2, color);
    RasterLine(canvas, x2, y2, x1, y2, color);
    RasterLine(canvas, x1, y2, x1, y1, color);
}
