/*
 * Paints the icon as palette indices, once per size into a reused buffer, and appends each result
 * to one flat list of 32-bit words.
 */
#include "platform/x11/icon_property.h"

#include <cstddef>

#include "platform/graph/icon.h"

std::vector<uint32_t> WindowIconProperty(const Palette& palette) {
    std::vector<uint32_t> property;
    std::vector<uint8_t> indices;
    for (const int32_t size : WindowIconSizes) {
        indices.assign(static_cast<size_t>(size * size), 0);
        Canvas canvas{indices.data(), size, size};
        if (!PaintIcon(canvas)) {
            // One size that fails also drops the sizes already listed.
            return {};
        }
        property.push_back(static_cast<uint32_t>(size));
        property.push_back(static_cast<uint32_t>(size));
        for (const uint8_t index : indices) {
            const Rgb c = palette[index & 15];
            property.push_back(0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b);
        }
    }
    return property;
}
