#include "platform/wayland/sizing.h"

#include <algorithm>

#include "platform/graph/picture.h"

namespace {

int32_t RoundedDivision(int64_t numerator, int64_t denominator) {
    return static_cast<int32_t>((numerator + denominator / 2) / denominator);
}

}  // namespace

int32_t OutputScale(Extent mode, Extent logical, int32_t wholeScale) {
    // A rotated output gives its mode across and its area upright.
    if ((mode.width > mode.height) != (logical.width > logical.height)) {
        std::swap(mode.width, mode.height);
    }
    const int32_t whole = std::max(1, wholeScale);
    if (mode.width > 0 && logical.width > 0) {
        const int32_t ratio =
            std::max(ScaleUnit, RoundedDivision(int64_t{mode.width} * ScaleUnit, logical.width));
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

Extent WindowUnits(Extent output, int32_t scale, Extent picture) {
    const int32_t times = FitScale(output.width, output.height, picture.width, picture.height);
    return {ToUnits(picture.width * times, scale), ToUnits(picture.height * times, scale)};
}

Extent MinimumUnits(int32_t scale, Extent picture) {
    return {ToUnits(picture.width, scale), ToUnits(picture.height, scale)};
}

Extent ConfiguredUnits(Extent configured, Extent own, Extent minimum) {
    return {std::max(configured.width > 0 ? configured.width : own.width, minimum.width),
            std::max(configured.height > 0 ? configured.height : own.height, minimum.height)};
}

BufferLayout LayoutBuffer(Extent units, int32_t scale, bool viewporter) {
    if (scale % ScaleUnit == 0 || !viewporter) {
        const int32_t whole = (scale + ScaleUnit - 1) / ScaleUnit;
        return {{units.width * whole, units.height * whole}, whole, false};
    }
    return {{ToDevice(units.width, scale), ToDevice(units.height, scale)}, 1, true};
}
