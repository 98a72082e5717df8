#pragma once
// The picture through an accelerated SDL renderer: wherever no window surface can be had
// (KMSDRM, SDL's own Wayland driver, 8-bit and 30-bit X11 visuals). Video memory is a
// streaming texture updated in the changed rectangles, drawn with nearest sampling.
#include <SDL.h>

#include <vector>

#include "platform/graph/picture.h"
#include "platform/sdl/presenter.h"

class RendererPresenter {
  public:
    RendererPresenter() = default;
    ~RendererPresenter();
    RendererPresenter(const RendererPresenter&) = delete;
    RendererPresenter& operator=(const RendererPresenter&) = delete;

    // Makes a renderer of `window` and a texture of `view`. False when none can be had, and
    // nothing is left of the attempt then.
    bool Start(SDL_Window* window, const VideoView& view);

    // The renderer draws the whole window anyway: a resend is a present.
    bool Present(const PresentRequest& request);

  private:
    // Copies the changed part of video memory (all of it for the whole) into the texture.
    void UpdateTexture(const PresentRequest& request);

    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    MappedPalette mapped_{};          // as ARGB8888, the texture's format
    std::vector<PixelRect> changed_;  // the kernel's changed rectangles, merged
};
