/*
 * Draws palette-indexed video memory, enlarged by a whole factor, into a surface and lists the
 * rectangles that must then be sent. Paint refreshes the palette cache, places the picture and
 * locks the surface, then takes the whole or the changed path; both end in DrawScaled. The changed
 * path relies on the surface still holding the previous picture, so a surface with new contents
 * needs a whole request.
 */
#include "platform/sdl/surface_painter.h"

#include <algorithm>
#include <cstring>

#include "platform/graph/merge_rects.h"

// The result depends on the format's pixel size: callers must convert rows themselves unless it is
// four bytes. If no format can be allocated, the entries are all 0.
MappedPalette MapPalette(const Palette& palette, Uint32 format) {
    SDL_PixelFormat* target = SDL_AllocFormat(format);
    const bool direct = target != nullptr && target->BytesPerPixel == 4;
    SDL_PixelFormat* argb = direct ? nullptr : SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    SDL_PixelFormat* used = direct ? target : argb;
    MappedPalette mapped{};
    for (size_t i = 0; i < mapped.size(); ++i) {
        const Rgb c = palette[i];
        mapped[i] = used != nullptr ? SDL_MapRGB(used, c.r, c.g, c.b) : 0;
    }
    SDL_FreeFormat(argb);
    SDL_FreeFormat(target);
    return mapped;
}

std::span<const SDL_Rect> SurfacePainter::Paint(SDL_Surface* surface,
                                                const PresentRequest& request) {
    const VideoView& view = request.view;
    // The cache is keyed by format alone, so it counts on the palette's colours staying the same.
    // The initial unknown format makes the first paint fill it.
    if (surface->format->format != mappedFormat_) {
        mapped_ = MapPalette(*view.palette, surface->format->format);
        mappedFormat_ = surface->format->format;
    }
    const Placement place = PlacePicture(surface->w, surface->h, view.width, view.height);
    updates_.clear();
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return updates_;
    }
    if (request.whole) {
        PaintWhole(surface, view, place);
    } else {
        PaintChanged(surface, request, place);
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    return updates_;
}

void SurfacePainter::PaintWhole(SDL_Surface* surface, const VideoView& view,
                                const Placement& place) {
    const PixelRect picture =
        DeviceRect({0, 0, view.width, view.height}, place, surface->w, surface->h);
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const int right = picture.x + picture.width;
    const int bottom = picture.y + picture.height;
    // The top and bottom bars take the full width and the side bars only the picture's height, so
    // none overlap. A 960x600 picture at (20, 100) on a 1000x800 surface gets bars of 1000x100
    // above and below and 20x600 at each side.
    const SDL_Rect bars[4] = {
        {0, 0, surface->w, picture.y},
        {0, bottom, surface->w, surface->h - bottom},
        {0, picture.y, picture.x, picture.height},
        {right, picture.y, surface->w - right, picture.height},
    };
    for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0) {
            SDL_FillRect(surface, &bar, black);
        }
    }
    if (!picture.Empty()) {
        DrawScaled(surface, view, place, picture);
    }
    updates_.push_back({0, 0, surface->w, surface->h});
}

void SurfacePainter::PaintChanged(SDL_Surface* surface, const PresentRequest& request,
                                  const Placement& place) {
    MergeOverlaps(request.changed, changed_);
    for (const PixelRect& rect : changed_) {
        const PixelRect device = DeviceRect(rect, place, surface->w, surface->h);
        if (!device.Empty()) {
            DrawScaled(surface, request.view, place, device);
            updates_.push_back({device.x, device.y, device.width, device.height});
        }
    }
    // The changed parts are drawn by now; sending the full surface replaces their separate
    // entries, which it covers.
    if (request.resend) {
        updates_.assign(1, {0, 0, surface->w, surface->h});
    }
}

void SurfacePainter::DrawScaled(SDL_Surface* surface, const VideoView& view, const Placement& place,
                                const PixelRect& device) {
    const int scale = place.scale;
    const int x0 = device.x;
    const int x1 = device.x + device.width;
    const int bytesPerPixel = surface->format->BytesPerPixel;
    const bool direct = bytesPerPixel == 4;
    const size_t rowBytes = static_cast<size_t>(device.width) * bytesPerPixel;
    if (!direct && row_.size() < static_cast<size_t>(device.width)) {
        row_.resize(static_cast<size_t>(device.width));
    }
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    const int yEnd = device.y + device.height;
    // Each source row covers scale surface rows, cut to the device rectangle. With top 10, scale 3
    // and device rows 17 to 21, sy starts at (17 - 10) / 3 = 2 and covers rows 17 and 18, sy 3
    // covers 19 to 21, and sy 4 would begin at 22, which ends the loop. The device rectangle must
    // not start above place.top.
    for (int sy = (device.y - place.top) / scale; sy < view.height; ++sy) {
        const int first = std::max(device.y, place.top + sy * scale);
        const int end = std::min(yEnd, place.top + (sy + 1) * scale);
        if (first >= yEnd) {
            break;
        }
        uint8_t* destination = pixels + static_cast<ptrdiff_t>(first) * surface->pitch +
                               static_cast<ptrdiff_t>(x0) * bytesPerPixel;
        const uint8_t* source = view.pixels + static_cast<ptrdiff_t>(sy) * view.width;
        if (direct) {
            ExpandRow(source, place.left, scale, x0, x1, mapped_,
                      reinterpret_cast<uint32_t*>(destination));
        } else {
            ExpandRow(source, place.left, scale, x0, x1, mapped_, row_.data());
            SDL_ConvertPixels(device.width, 1, SDL_PIXELFORMAT_ARGB8888, row_.data(),
                              static_cast<int>(row_.size() * sizeof(Uint32)),
                              surface->format->format, destination, surface->pitch);
        }
        // The remaining rows repeat the first, already in the surface's format, so palette lookup
        // and conversion happen once per source row. Copying rowBytes rather than the pitch leaves
        // pixels beside the rectangle alone.
        for (int y = first + 1; y < end; ++y) {
            std::memcpy(destination + static_cast<ptrdiff_t>(y - first) * surface->pitch,
                        destination, rowBytes);
        }
    }
}
