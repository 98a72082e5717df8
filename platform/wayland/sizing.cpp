/*
 * Integer arithmetic that carries a window from the output's scale to its size in surface units,
 * its buffer's pixels and the damage sent for them. Sizes from the compositor are clamped first,
 * and products that could be large are taken in 64 bits. Conversions to device pixels round half
 * up, while conversions to units round up, so a picture is never cut short. Nothing is kept here
 * between calls: the one state, a Configures, belongs to the caller and is changed in place.
 */
#include "platform/wayland/sizing.h"

#include <algorithm>
#include <numeric>

namespace {

// Half up holds for a numerator of zero or more and a positive denominator: 3 units at 180 are 540
// / 120, which gives 5.
int32_t RoundedDivision(int64_t numerator, int64_t denominator) {
    return static_cast<int32_t>((numerator + denominator / 2) / denominator);
}

int32_t Within(int64_t value, int32_t low, int32_t high) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
}

// Sides beyond any buffer's are as good as the largest: no product of them can overflow.
Extent Bounded(Extent e) {
    return {Within(e.width, 0, LargestSide), Within(e.height, 0, LargestSide)};
}

// Units of `scale` whose device pixels are whole come every `Step(scale)` units.
int32_t Step(int32_t scale) {
    // At 180 the common divisor is 60, so every 2nd unit is whole; at 150 it is 30, so every 4th.
    return ScaleUnit / std::gcd(scale, ScaleUnit);
}

}  // namespace

int32_t ClampScale(int64_t scale) {
    return Within(scale, 1, LargestScale);
}

int32_t OutputScale(Extent mode, Extent logical, int32_t wholeScale) {
    mode = Bounded(mode);
    logical = Bounded(logical);
    // A rotated output gives its mode across and its area upright.
    if ((mode.width > mode.height) != (logical.width > logical.height)) {
        std::swap(mode.width, mode.height);
    }
    const int32_t whole = Within(wholeScale, 1, LargestScale / ScaleUnit);
    if (mode.width > 0 && logical.width > 0) {
        const int32_t ratio = std::max(
            ScaleUnit, ClampScale(RoundedDivision(int64_t{mode.width} * ScaleUnit, logical.width)));
        // A mode 2560 wide over an area 1707 wide gives 180, taken when the whole scale is 2. An
        // area of 2560 gives 120, which rounds up to 1 and not 2, so 240 is returned.
        if ((ratio + ScaleUnit - 1) / ScaleUnit == whole) {
            return ratio;
        }
    }
    return whole * ScaleUnit;
}

int32_t ToDevice(int32_t units, int32_t scale) {
    return RoundedDivision(int64_t{units} * scale, ScaleUnit);
}

int32_t ToUnits(int32_t pixels, int32_t scale) {
    const int64_t s = std::max(1, scale);
    return static_cast<int32_t>((int64_t{pixels} * ScaleUnit + s - 1) / s);
}

int32_t WholeUnits(int32_t pixels, int32_t scale) {
    const int32_t units = ToUnits(pixels, scale);
    const int32_t step = Step(std::max(1, scale));
    // 640 pixels at 180 need 427 units, raised to 428, which are exactly 642 pixels.
    return step > 8 ? units : (units + step - 1) / step * step;
}

Extent FitArea(Extent output, Extent bounds, Extent frame, int32_t scale) {
    Extent area = Bounded(output);
    bounds = Bounded(bounds);
    // Device pixels wholly inside the bounds: rounded down.
    if (bounds.width > 0) {
        area.width =
            std::min(area.width, Within(int64_t{bounds.width} * scale / ScaleUnit, 0, LargestSide));
    }
    if (bounds.height > 0) {
        area.height = std::min(area.height,
                               Within(int64_t{bounds.height} * scale / ScaleUnit, 0, LargestSide));
    }
    frame = Bounded(frame);
    const int32_t frameWidth = ToDevice(frame.width, scale);
    const int32_t frameHeight = ToDevice(frame.height, scale);
    return {std::max(0, area.width - frameWidth), std::max(0, area.height - frameHeight)};
}

Extent WindowUnits(Extent area, int32_t scale, Extent picture) {
    area = Bounded(area);
    const int32_t times = FitScale(area.width, area.height, picture.width, picture.height);
    return {WholeUnits(picture.width * times, scale), WholeUnits(picture.height * times, scale)};
}

Extent MinimumUnits(int32_t scale, Extent picture) {
    return {WholeUnits(picture.width, scale), WholeUnits(picture.height, scale)};
}

void TakeConfigure(Configures& kept, Extent size, bool fullScreen, bool floating,
                   Extent committed) {
    // Saved only on entering: a second full-screen configure would otherwise overwrite the
    // windowed size with the full-screen one.
    if (fullScreen && !kept.fullScreen) {
        kept.windowed = kept.imposed;
    }
    if (!fullScreen && kept.fullScreen && floating) {
        // The configure's own `size` is passed over here; leaving full screen for a maximized or
        // tiled state takes it below.
        kept.imposed = kept.windowed;
    } else if (fullScreen || !floating || size != committed) {
        kept.imposed = size;
    }
    kept.fullScreen = fullScreen;
    kept.floating = floating;
}

void TakeScaleChange(Configures& kept) {
    if (kept.floating) {
        kept.imposed = {};
    }
    kept.windowed = {};
}

Extent ConfiguredUnits(Extent imposed, Extent own, int32_t scale) {
    // The most units whose device pixels a buffer can have, at the whole scale above `scale`
    // too (which a compositor without a viewporter gets).
    const int32_t largest = LargestSide / ((std::max(1, scale) + ScaleUnit - 1) / ScaleUnit);
    const auto side = [largest](int32_t imposedSide, int32_t ownSide) {
        return std::clamp(imposedSide > 0 ? imposedSide : ownSide, 1, largest);
    };
    return {side(imposed.width, own.width), side(imposed.height, own.height)};
}

BufferLayout LayoutBuffer(Extent units, int32_t scale, bool viewporter) {
    if (scale % ScaleUnit == 0 || !viewporter) {
        const int32_t whole = (scale + ScaleUnit - 1) / ScaleUnit;
        return {{units.width * whole, units.height * whole}, whole, false};
    }
    return {{ToDevice(units.width, scale), ToDevice(units.height, scale)}, 1, true};
}

PixelRect DamageRect(const PixelRect& changed, const BufferLayout& layout) {
    const PixelRect buffer{0, 0, layout.buffer.width, layout.buffer.height};
    if (changed.Empty()) {
        return {};
    }
    int32_t x0 = changed.x;
    int32_t y0 = changed.y;
    int32_t x1 = changed.x + changed.width;
    int32_t y1 = changed.y + changed.height;
    if (layout.bufferScale > 1) {
        const int32_t b = layout.bufferScale;
        // Division truncates toward zero, so negatives need the second form: -3 at scale 2 goes to
        // -4, not -2. A span from 3 to 7 becomes 2 to 8.
        const auto down = [b](int32_t v) { return v >= 0 ? v / b * b : (v - b + 1) / b * b; };
        x0 = down(x0);
        y0 = down(y0);
        x1 = down(x1 + b - 1);
        y1 = down(y1 + b - 1);
    }
    return Intersection({x0, y0, x1 - x0, y1 - y0}, buffer);
}
