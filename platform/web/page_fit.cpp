// The page's rule of where and how large the picture is shown (page_fit.h).
#include "platform/web/page_fit.h"

namespace {

// The whole multiple stands while it reaches this share of the largest fit, in fifths.
constexpr int64_t WholeShareFifths = 4;
constexpr double HighDensity = 2.0;

}  // namespace

PixelRect LargestFit(int32_t areaWidth, int32_t areaHeight, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0) {
        return {};
    }
    int64_t w = areaWidth;
    int64_t h = areaHeight;
    if (int64_t{areaWidth} * height <= int64_t{areaHeight} * width) {
        h = int64_t{areaWidth} * height / width;
    } else {
        w = int64_t{areaHeight} * width / height;
    }
    return {static_cast<int32_t>((areaWidth - w) / 2), static_cast<int32_t>((areaHeight - h) / 2),
            static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

PagePlacement PlaceOnPage(int32_t areaWidth, int32_t areaHeight, int32_t width, int32_t height,
                          double pixelRatio) {
    const PixelRect fit = FitPicture(areaWidth, areaHeight, width, height);
    if (fit.width <= 0 || fit.height <= 0) {
        return {};
    }
    if (fit.width < width) {
        return {fit, PageScaling::Shrunk};
    }
    const PixelRect largest = LargestFit(areaWidth, areaHeight, width, height);
    if (pixelRatio >= HighDensity &&
        int64_t{fit.width} * 5 < int64_t{largest.width} * WholeShareFifths) {
        return {largest, PageScaling::Nearest};
    }
    return {fit, PageScaling::Whole};
}
