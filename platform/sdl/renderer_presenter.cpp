/*
 * Shows video memory through a texture of the picture's own size, which the renderer scales when
 * it draws. Start must succeed before Present, since it makes the renderer, the texture and the
 * mapped palette that Present uses without checking. Each present first brings the texture up to
 * date and then redraws the whole output from it, so the texture has to hold the complete picture
 * between calls.
 */
#include "platform/sdl/renderer_presenter.h"

#include <array>

#include "platform/graph/merge_rects.h"
#include "platform/sdl/surface_painter.h"

namespace {

// The renderers tried, cheapest first (measured peak memory: see the README). The software
// renderer is no choice: it draws into the window surface, which is what is missing here.
constexpr std::array<const char*, 2> RendererDrivers = {"opengles2", "opengl"};

SDL_Renderer* MakeRenderer(SDL_Window* window) {
    // The user's choice of renderer, if any, comes first; SDL does not fall back from it.
    SDL_Renderer* renderer = nullptr;
    if (SDL_getenv("SDL_RENDER_DRIVER") != nullptr) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    }
    // A renderer that cannot be created leaves the pointer null and the search goes on; once one
    // exists, the inner loop's condition skips the rest, including when the user's choice
    // succeeded.
    for (const char* wanted : RendererDrivers) {
        for (int i = 0; i < SDL_GetNumRenderDrivers() && renderer == nullptr; ++i) {
            SDL_RendererInfo info;
            if (SDL_GetRenderDriverInfo(i, &info) == 0 && SDL_strcasecmp(info.name, wanted) == 0) {
                renderer = SDL_CreateRenderer(window, i, SDL_RENDERER_ACCELERATED);
            }
        }
    }
    return renderer;
}

}  // namespace

bool RendererPresenter::Start(SDL_Window* window, const VideoView& view) {
    renderer_ = MakeRenderer(window);
    if (renderer_ == nullptr) {
        return false;
    }
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 view.width, view.height);
    if (texture_ == nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        return false;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    mapped_ = MapPalette(*view.palette, SDL_PIXELFORMAT_ARGB8888);
    return true;
}

RendererPresenter::~RendererPresenter() {
    // The texture goes first: destroying a renderer also frees its textures, and the pointer would
    // then be stale.
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
}

void RendererPresenter::UpdateTexture(const PresentRequest& request) {
    const VideoView& view = request.view;
    if (request.whole) {
        changed_.assign(1, {0, 0, view.width, view.height});
    } else {
        MergeOverlaps(request.changed, changed_);
    }
    for (const PixelRect& rect : changed_) {
        const SDL_Rect area{rect.x, rect.y, rect.width, rect.height};
        void* pixels = nullptr;
        int pitch = 0;
        if (rect.Empty() || SDL_LockTexture(texture_, &area, &pixels, &pitch) != 0) {
            continue;
        }
        // The locked memory starts at the rectangle's own corner and its old contents are not to
        // be relied on, so every pixel is written. For a rectangle at (10, 20), y = 2 reads row 22
        // of video memory from column 10 and writes two pitches (in bytes) into the lock.
        for (int y = 0; y < rect.height; ++y) {
            const uint8_t* source = view.pixels + static_cast<ptrdiff_t>(rect.y + y) * view.width;
            auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) +
                                                    static_cast<ptrdiff_t>(y) * pitch);
            ExpandRow(source, 0, 1, rect.x, rect.x + rect.width, mapped_, out);
        }
        SDL_UnlockTexture(texture_);
    }
}

bool RendererPresenter::Present(const PresentRequest& request) {
    int width = 0;
    int height = 0;
    // Checked before the texture is touched: on false the window asks for the whole next time, so
    // these changed rectangles are not lost.
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0) {
        return false;
    }
    UpdateTexture(request);
    const VideoView& view = request.view;
    const Placement place = PlacePicture(width, height, view.width, view.height);
    const SDL_Rect target{place.left, place.top, view.width * place.scale,
                          view.height * place.scale};
    // The back buffer's contents are undefined after a present, so bars and picture are drawn anew
    // each time; the clear makes the bars.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    return true;
}
