#pragma once
// The scaled picture drawn into an SDL surface of any pixel format, for the presenters that
// send a surface's pixels (surface_presenter.h, x11/shared_image.h).
#include <SDL.h>

#include <span>
#include <vector>

#include "platform/graph/picture.h"
#include "platform/sdl/presenter.h"

// The palette as pixels of `format` when it has four bytes per pixel, otherwise as ARGB8888
// (rows are then converted on the way).
MappedPalette MapPalette(const Palette& palette, Uint32 format);

class SurfacePainter {
  public:
    // Draws what `request` asks into `surface`: everything when it asks for the whole, else
    // the changed rectangles (merged). Returns the rectangles to send, in surface pixels: all
    // of it after a whole or a resend, nothing when the surface could not be locked. Valid
    // until the next call.
    std::span<const SDL_Rect> Paint(SDL_Surface* surface, const PresentRequest& request);

  private:
    void PaintWhole(SDL_Surface* surface, const VideoView& view, const Placement& place);
    void PaintChanged(SDL_Surface* surface, const PresentRequest& request, const Placement& place);
    // Draws the part `device` (surface pixels, inside the picture) of the scaled picture.
    void DrawScaled(SDL_Surface* surface, const VideoView& view, const Placement& place,
                    const PixelRect& device);

    Uint32 mappedFormat_ = SDL_PIXELFORMAT_UNKNOWN;  // what mapped_ was mapped for
    MappedPalette mapped_{};
    std::vector<uint32_t> row_;       // one scaled row, for formats that are converted
    std::vector<SDL_Rect> updates_;   // what one present sends
    std::vector<PixelRect> changed_;  // the kernel's changed rectangles, merged
};
