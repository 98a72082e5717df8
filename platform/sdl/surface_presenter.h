#pragma once
// The picture through SDL's window surface: on X11 visuals the window's own image cannot
// take (x11/shared_image.h), with SDL's framebuffer acceleration off (then SDL makes it an
// X11 image of its own, and no GL stack is loaded).
#include <SDL.h>

#include "platform/sdl/presenter.h"
#include "platform/sdl/surface_painter.h"

class SurfacePresenter {
  public:
    explicit SurfacePresenter(SDL_Window* window) : window_(window) {}
    bool Present(const PresentRequest& request);

  private:
    SDL_Window* window_;
    SurfacePainter painter_;
    // The window surface, as it was when last drawn: a new one holds nothing of the picture.
    SDL_Surface* surface_ = nullptr;
    void* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};
