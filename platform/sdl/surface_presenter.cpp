/*
 * Draws into SDL's window surface and sends the rectangles drawn, with a second try on a freshly
 * fetched surface when sending fails.
 */
#include "platform/sdl/surface_presenter.h"

bool SurfacePresenter::Present(const PresentRequest& request) {
    PresentRequest asked = request;
    // A resize handled in between invalidates the surface: then take the new one and again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr || surface->w <= 0 || surface->h <= 0) {
            return false;
        }
        // The pixels and size are compared too, since a new surface can have the old one's
        // address.
        if (surface != surface_ || surface->pixels != pixels_ || surface->w != width_ ||
            surface->h != height_) {
            asked.whole = true;
            surface_ = surface;
            pixels_ = surface->pixels;
            width_ = surface->w;
            height_ = surface->h;
        }
        const std::span<const SDL_Rect> updates = painter_.Paint(surface, asked);
        // With no rectangles there is nothing to send, which counts as shown.
        if (updates.empty() ||
            SDL_UpdateWindowSurfaceRects(window_, updates.data(),
                                         static_cast<int>(updates.size())) == 0) {
            return true;
        }
        asked.whole = true;
    }
    return false;
}
