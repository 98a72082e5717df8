/*
 * Maps the palette to pixel values once, in the constructor, then writes rows of them into an
 * image. Paint clips the area, blackens the bars through Fill and leaves the rest to PaintPicture,
 * which draws straight into the image where it can and otherwise expands a row and hands it to
 * Pack. Fill and PaintPicture share the scratch row, so one painter must not run two Paint calls
 * at once.
 */
#include "platform/x11/pixel_layout.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace {

// One run of set bits, or nothing.
bool OneRun(uint32_t mask) {
    if (mask == 0) {
        return false;
    }
    // A run moved down to bit 0 shares no bit with itself plus 1: 0x07E0 gives 0x3F & 0x40 = 0,
    // while 0x0A gives 5 & 6 = 4 and is refused.
    const uint32_t low = mask >> std::countr_zero(mask);
    return (low & (low + 1)) == 0;
}

// Scales 0..255 to 0..top, rounded to nearest: mask 0xF800 has top 31, so 128 gives (3968 + 127) /
// 255 = 16, placed as 0x8000. The mask must not be zero, or the shift would be by 32.
uint32_t Channel(uint32_t mask, uint8_t value) {
    const int shift = std::countr_zero(mask);
    const uint32_t top = mask >> shift;
    return ((value * top + 127) / 255) << shift;
}

uint32_t Swapped(uint32_t value) {
    return ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) |
           (value >> 24);
}

}  // namespace

std::optional<PixelLayout> LayoutOf(uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                                    int32_t depth, int32_t bitsPerPixel,
                                    bool mostSignificantFirst) {
    const bool sizes = depth >= 15 && depth <= 32 && depth <= bitsPerPixel &&
                       (bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32);
    if (!sizes || !OneRun(redMask) || !OneRun(greenMask) || !OneRun(blueMask) ||
        (redMask & greenMask) != 0 || (redMask & blueMask) != 0 || (greenMask & blueMask) != 0) {
        return std::nullopt;
    }
    // Held in 64 bits because 32-bit pixels shift it by 32, which is undefined for a 32-bit value.
    const uint64_t all = uint64_t{redMask} | greenMask | blueMask;
    if (all >> bitsPerPixel != 0) {
        return std::nullopt;
    }
    return PixelLayout{redMask, greenMask, blueMask, bitsPerPixel, mostSignificantFirst};
}

uint32_t PixelOf(const PixelLayout& layout, Rgb colour) {
    return Channel(layout.redMask, colour.r) | Channel(layout.greenMask, colour.g) |
           Channel(layout.blueMask, colour.b);
}

PixelPainter::PixelPainter(const PixelLayout& layout, const Palette& palette)
    : layout_(layout), bytes_(layout.bitsPerPixel / 8) {
    const bool machineFirst = std::endian::native == std::endian::big;
    native_ = bytes_ == 4 && layout.mostSignificantFirst == machineFirst;
    // Four-byte values are stored in the server's byte order so that Pack can copy them whole;
    // narrower ones stay plain numbers, which Pack splits into bytes.
    const bool swap = bytes_ == 4 && !native_;
    for (size_t i = 0; i < mapped_.size(); ++i) {
        const uint32_t value = PixelOf(layout, palette[i]);
        mapped_[i] = swap ? Swapped(value) : value;
    }
    const uint32_t black = PixelOf(layout, {0, 0, 0});
    black_ = swap ? Swapped(black) : black;
}

void PixelPainter::Pack(const uint32_t* values, int32_t count, uint8_t* out) const {
    if (bytes_ == 4) {
        std::memcpy(out, values, static_cast<size_t>(count) * 4);  // already in the server's order
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = values[i];
        for (int32_t b = 0; b < bytes_; ++b) {
            // For 0x1234 in two bytes this writes 12 34 with the most significant byte first,
            // otherwise 34 12.
            const int32_t place = layout_.mostSignificantFirst ? bytes_ - 1 - b : b;
            out[b] = static_cast<uint8_t>(v >> (8 * place));
        }
        out += bytes_;
    }
}

void PixelPainter::Fill(const PixelRect& area, const ImageRows& image) {
    if (area.Empty()) {
        return;
    }
    row_.assign(static_cast<size_t>(area.width), black_);
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
        Pack(row_.data(), area.width,
             image.data + static_cast<ptrdiff_t>(y) * image.bytesPerLine +
                 static_cast<ptrdiff_t>(area.x) * bytes_);
    }
}

void PixelPainter::PaintPicture(const VideoView& view, const Placement& place,
                                const PixelRect& area, const ImageRows& image) {
    // The line length is passed on in whole 32-bit pixels, so it has to be a multiple of 4 bytes.
    if (native_ && image.bytesPerLine % 4 == 0) {
        DrawPlaced(view, place, area, mapped_,
                   {reinterpret_cast<uint32_t*>(image.data), image.width, image.height,
                    image.bytesPerLine / 4});
        return;
    }
    row_.resize(static_cast<size_t>(area.width));
    const int32_t scale = place.scale;
    const int32_t yEnd = area.y + area.height;
    const size_t rowBytes = static_cast<size_t>(area.width) * bytes_;
    for (int32_t sy = (area.y - place.top) / scale; sy < view.height; ++sy) {
        // The area may cut a source row: with place.top 10, scale 3 and area.y 17, sy starts at 2,
        // which covers rows 16 to 18, and drawing begins at 17.
        const int32_t first = std::max(area.y, place.top + sy * scale);
        const int32_t end = std::min(yEnd, place.top + (sy + 1) * scale);
        if (first >= yEnd) {
            break;
        }
        ExpandRow(view.pixels + static_cast<ptrdiff_t>(sy) * view.width, place.left, scale, area.x,
                  area.x + area.width, mapped_, row_.data());
        uint8_t* out = image.data + static_cast<ptrdiff_t>(first) * image.bytesPerLine +
                       static_cast<ptrdiff_t>(area.x) * bytes_;
        Pack(row_.data(), area.width, out);
        for (int32_t y = first + 1; y < end; ++y) {
            std::memcpy(out + static_cast<ptrdiff_t>(y - first) * image.bytesPerLine, out,
                        rowBytes);
        }
    }
}

void PixelPainter::Paint(const VideoView& view, const Placement& place, const PixelRect& area,
                         const ImageRows& image) {
    const PixelRect target = Intersection(area, {0, 0, image.width, image.height});
    const PixelRect picture =
        DeviceRect({0, 0, view.width, view.height}, place, image.width, image.height);
    const PixelRect inside = Intersection(target, picture);
    if (inside.Empty()) {
        Fill(target, image);
        return;
    }
    // The bars: above and below the picture's rows, then beside it.
    const int32_t insideBottom = inside.y + inside.height;
    const int32_t targetBottom = target.y + target.height;
    // The first two bars span the target's full width, the side ones only the picture's rows, so
    // none overlap; a bar of zero size is skipped by Fill.
    Fill({target.x, target.y, target.width, inside.y - target.y}, image);
    Fill({target.x, insideBottom, target.width, targetBottom - insideBottom}, image);
    Fill({target.x, inside.y, inside.x - target.x, inside.height}, image);
    const int32_t insideRight = inside.x + inside.width;
    Fill({insideRight, inside.y, target.x + target.width - insideRight, inside.height}, image);
    PaintPicture(view, place, inside, image);
}
