// The yardstick for the program's memory, idle cost and start-up: the least an SDL program
// does to show a 640 x 480 picture of 8-bit palette indices in the 16 standard colours every
// 580 ms. It draws its picture, shows it (scaled by the largest whole multiple that fits, centred
// on black) and waits for the next deadline in the event wait, until a key, a close request or
// SIGTERM.
//
//   yardstick [--accelerated] [--renderer NAME] [--fullscreen] [--frames N]
//
// By default SDL is told not to accelerate the window framebuffer: on X11 the window surface is
// then shared memory with the server. --accelerated leaves SDL its default choice, which on
// Linux loads the OpenGL stack to decide and may put the window surface behind a renderer
// texture. --renderer NAME presents through an SDL_Renderer of that name ("software",
// "opengles2", "opengl") with integer scaling and nearest sampling; the software renderer
// draws into the window surface, so the hint applies to it too. --fullscreen opens the
// window in desktop full screen. It says on standard error which path SDL took.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/graph/standard_mode.h"

namespace {

constexpr int Width = 640;
constexpr int Height = 480;
constexpr Uint64 PeriodMs = 580;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "yardstick: %s: %s\n", what, SDL_GetError());
    std::exit(1);
}

// A frame one pixel inside the edge and a moving bar, so that every update has new content.
void Draw(SDL_Surface* picture, int frame) {
    auto* pixels = static_cast<Uint8*>(picture->pixels);
    std::memset(pixels, 0, static_cast<size_t>(picture->pitch) * Height);
    for (int x = 1; x < Width - 1; ++x) {
        pixels[picture->pitch * 1 + x] = 15;
        pixels[picture->pitch * (Height - 2) + x] = 15;
    }
    for (int y = 1; y < Height - 1; ++y) {
        pixels[picture->pitch * y + 1] = 15;
        pixels[picture->pitch * y + Width - 2] = 15;
    }
    const int bar = 10 + (frame * 7) % (Width - 40);
    for (int y = 100; y < 150; ++y) {
        std::memset(pixels + picture->pitch * y + bar, 1 + frame % 14, 20);
    }
}

// Waits until `deadline` (SDL ticks) has passed; false when the program should stop.
bool WaitUntil(Uint64 deadline) {
    for (;;) {
        const Uint64 now = SDL_GetTicks64();
        if (now >= deadline) {
            return true;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(deadline - now)) == 0) {
            continue;
        }
        do {
            if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN) {
                return false;
            }
        } while (SDL_PollEvent(&event));
    }
}

// The picture's place in a target of w x h: the largest whole multiple that fits, centred.
SDL_Rect Placement(int w, int h) {
    int scale = SDL_min(w / Width, h / Height);
    if (scale < 1) {
        scale = 1;
    }
    return {(w - Width * scale) / 2, (h - Height * scale) / 2, Width * scale, Height * scale};
}

// Shows the picture through the window surface: converted straight into it at 1x, otherwise
// converted once into a surface of the window's format and stretched from there.
class SurfacePath {
  public:
    explicit SurfacePath(SDL_Window* window) : window_(window) {}
    ~SurfacePath() { SDL_FreeSurface(converted_); }

    void Show(SDL_Surface* picture) {
        SDL_Surface* screen = SDL_GetWindowSurface(window_);
        if (screen == nullptr) {
            Fail("SDL_GetWindowSurface");
        }
        if (screen != screen_ || screen->w != w_ || screen->h != h_) {
            // A new surface: black once, then only the picture is written.
            screen_ = screen;
            w_ = screen->w;
            h_ = screen->h;
            SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
            SDL_FreeSurface(converted_);
            converted_ = nullptr;
        }
        SDL_Rect place = Placement(screen->w, screen->h);
        int result;
        if (place.w == Width) {
            result = SDL_BlitSurface(picture, nullptr, screen, &place);
        } else {
            if (converted_ == nullptr) {
                converted_ =
                    SDL_CreateRGBSurfaceWithFormat(0, Width, Height, 32, screen->format->format);
                if (converted_ == nullptr) {
                    Fail("converted surface");
                }
            }
            result = SDL_BlitSurface(picture, nullptr, converted_, nullptr);
            if (result == 0) {
                result = SDL_BlitScaled(converted_, nullptr, screen, &place);
            }
        }
        if (result != 0 || SDL_UpdateWindowSurface(window_) != 0) {
            Fail("window surface");
        }
    }

  private:
    SDL_Window* window_;
    SDL_Surface* screen_ = nullptr;
    int w_ = 0;
    int h_ = 0;
    SDL_Surface* converted_ = nullptr;
};

// Shows the picture through a renderer: converted into a streaming texture, drawn at a whole
// multiple with nearest sampling, black around it.
class RendererPath {
  public:
    RendererPath(SDL_Window* window, const char* name) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, name);
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        renderer_ = SDL_CreateRenderer(window, -1, 0);
        if (renderer_ == nullptr) {
            Fail("SDL_CreateRenderer");
        }
        SDL_RenderSetLogicalSize(renderer_, Width, Height);
        SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, Width, Height);
        converted_ = SDL_CreateRGBSurfaceWithFormat(0, Width, Height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (texture_ == nullptr || converted_ == nullptr) {
            Fail("texture");
        }
    }

    ~RendererPath() {
        SDL_FreeSurface(converted_);
        SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
    }

    const char* Name() {
        SDL_RendererInfo info;
        return SDL_GetRendererInfo(renderer_, &info) == 0 ? info.name : "unknown";
    }

    void Show(SDL_Surface* picture) {
        if (SDL_BlitSurface(picture, nullptr, converted_, nullptr) != 0 ||
            SDL_UpdateTexture(texture_, nullptr, converted_->pixels, converted_->pitch) != 0 ||
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255) != 0 ||
            SDL_RenderClear(renderer_) != 0 ||
            SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) != 0) {
            Fail("renderer");
        }
        SDL_RenderPresent(renderer_);
    }

  private:
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Surface* converted_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    bool accelerated = false;
    bool fullscreen = false;
    const char* renderer = nullptr;
    long frames = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--accelerated") == 0) {
            accelerated = true;
        } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
            fullscreen = true;
        } else if (std::strcmp(argv[i], "--renderer") == 0 && i + 1 < argc) {
            renderer = argv[++i];
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr,
                         "usage: yardstick [--accelerated] [--renderer NAME] [--fullscreen] "
                         "[--frames N]\n");
            return 2;
        }
    }

    // SDL's own signal handlers stay: SIGTERM arrives as SDL_QUIT.
    if (!accelerated) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        Fail("SDL_Init");
    }
    const Uint32 flags = SDL_WINDOW_SHOWN | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_Window* window = SDL_CreateWindow("yardstick", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, Width, Height, flags);
    if (window == nullptr) {
        Fail("SDL_CreateWindow");
    }

    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormat(0, Width, Height, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Color colors[16];
    for (int c = 0; c < 16; ++c) {
        colors[c] = {StandardPalette[c].r, StandardPalette[c].g, StandardPalette[c].b, 0xFF};
    }
    if (picture == nullptr || SDL_SetPaletteColors(picture->format->palette, colors, 0, 16)) {
        Fail("8-bit surface");
    }

    std::unique_ptr<SurfacePath> surface;
    std::unique_ptr<RendererPath> rendered;
    if (renderer != nullptr) {
        rendered = std::make_unique<RendererPath>(window, renderer);
        std::fprintf(stderr, "yardstick: path: %s renderer\n", rendered->Name());
    } else {
        if (SDL_GetWindowSurface(window) == nullptr) {
            Fail("SDL_GetWindowSurface");
        }
        // Which path SDL took: with a renderer behind the window surface, SDL uploads the
        // surface into a texture and draws it at every update.
        SDL_RendererInfo info;
        SDL_Renderer* behind = SDL_GetRenderer(window);
        if (behind != nullptr && SDL_GetRendererInfo(behind, &info) == 0) {
            std::fprintf(stderr, "yardstick: path: window surface, %s renderer\n", info.name);
        } else {
            std::fprintf(stderr, "yardstick: path: window surface, video driver's framebuffer\n");
        }
        surface = std::make_unique<SurfacePath>(window);
    }

    for (int frame = 0; frames < 0 || frame < frames; ++frame) {
        Draw(picture, frame);
        if (rendered != nullptr) {
            rendered->Show(picture);
        } else {
            surface->Show(picture);
        }
        if (!WaitUntil(SDL_GetTicks64() + PeriodMs)) {
            break;
        }
    }

    surface.reset();
    rendered.reset();
    SDL_FreeSurface(picture);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
