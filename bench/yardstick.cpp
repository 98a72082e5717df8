// The yardstick for the program's memory, idle cost and start-up: the simplest SDL program
// that shows the same picture. It draws the program's own frames with the program's own
// scene, ball model and kernel (video memory on the memory display, no window of its own),
// and shows each whole frame in an SDL window every 580 ms: the 8-bit picture scaled by the
// largest whole multiple that fits, centred on black, then the event wait until the next
// deadline. A key other than Alt+Enter, a close request or SIGTERM ends it; Alt+Enter
// toggles desktop full screen.
//
//   yardstick [--window WxH] [--fullscreen] [--accelerated] [--renderer NAME] [--frames N]
//
// --window gives the window's size (640 x 480 unless told; bench/run_bench.py gives it the
// program's). By default SDL is told not to accelerate the window framebuffer: on X11 the
// window surface is then shared memory with the server. --accelerated leaves SDL its default
// choice, which on Linux loads the OpenGL stack to decide and may put the window surface
// behind a renderer texture. --renderer NAME presents through an SDL_Renderer of that name
// ("software", "opengles2", "opengl") with integer scaling and nearest sampling; the software
// renderer draws into the window surface, so the hint applies to it too. --fullscreen opens
// the window in desktop full screen. It says on standard error which path SDL took.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/frame.h"
#include "app/random.h"
#include "app/scene.h"
#include "platform/graph/graph.h"
#include "platform/graph/standard_mode.h"

namespace {

constexpr int Width = 640;
constexpr int Height = 480;
constexpr Uint64 PeriodMs = 580;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "yardstick: %s: %s\n", what, SDL_GetError());
    std::exit(1);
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
            const SDL_Scancode key = event.key.keysym.scancode;
            if (event.type == SDL_KEYDOWN && key >= SDL_SCANCODE_LCTRL &&
                key <= SDL_SCANCODE_RGUI) {
                continue;  // a modifier alone is no key
            }
            if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_RETURN &&
                (event.key.keysym.mod & KMOD_ALT) != 0) {
                SDL_Window* window = SDL_GetWindowFromID(event.key.windowID);
                const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
                SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            } else if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN) {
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

// Parses "WxH" into w and h; false when it is not that.
bool ParseSize(const char* text, int& w, int& h) {
    char* end = nullptr;
    w = static_cast<int>(std::strtol(text, &end, 10));
    if (end == text || *end != 'x') {
        return false;
    }
    const char* second = end + 1;
    h = static_cast<int>(std::strtol(second, &end, 10));
    return end != second && *end == '\0' && w >= Width && h >= Height;
}

struct Options {
    bool accelerated = false;
    bool fullscreen = false;
    const char* renderer = nullptr;
    long frames = -1;
    int width = Width;
    int height = Height;
};

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--accelerated") == 0) {
            o.accelerated = true;
        } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
            o.fullscreen = true;
        } else if (std::strcmp(argv[i], "--renderer") == 0 && i + 1 < argc) {
            o.renderer = argv[++i];
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            o.frames = std::strtol(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--window") == 0 && i + 1 < argc &&
                   ParseSize(argv[i + 1], o.width, o.height)) {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// The 8-bit picture over the kernel's video memory, in the mode's colours.
SDL_Surface* PictureOfVideoMemory() {
    const VideoView view = GetVideoMemory();
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(view.pixels), view.width,
                                           view.height, 8, view.width, SDL_PIXELFORMAT_INDEX8);
    SDL_Color colors[16];
    for (int c = 0; c < 16; ++c) {
        colors[c] = {StandardPalette[c].r, StandardPalette[c].g, StandardPalette[c].b, 0xFF};
    }
    if (picture == nullptr || SDL_SetPaletteColors(picture->format->palette, colors, 0, 16)) {
        Fail("8-bit surface");
    }
    return picture;
}

// The path the picture takes: a renderer when one is named, else the window surface.
struct Presenter {
    std::unique_ptr<SurfacePath> surface;
    std::unique_ptr<RendererPath> rendered;

    void Show(SDL_Surface* picture) {
        if (rendered != nullptr) {
            rendered->Show(picture);
        } else {
            surface->Show(picture);
        }
    }
};

// Sets up the path and says on standard error which one SDL took.
void ChoosePath(SDL_Window* window, const char* renderer, Presenter& presenter) {
    if (renderer != nullptr) {
        presenter.rendered = std::make_unique<RendererPath>(window, renderer);
        std::fprintf(stderr, "yardstick: path: %s renderer\n", presenter.rendered->Name());
        return;
    }
    if (SDL_GetWindowSurface(window) == nullptr) {
        Fail("SDL_GetWindowSurface");
    }
    // With a renderer behind the window surface, SDL uploads the surface into a texture and
    // draws it at every update.
    SDL_RendererInfo info;
    SDL_Renderer* behind = SDL_GetRenderer(window);
    if (behind != nullptr && SDL_GetRendererInfo(behind, &info) == 0) {
        std::fprintf(stderr, "yardstick: path: window surface, %s renderer\n", info.name);
    } else {
        std::fprintf(stderr, "yardstick: path: window surface, video driver's framebuffer\n");
    }
    presenter.surface = std::make_unique<SurfacePath>(window);
}

SDL_Window* OpenWindow(const Options& options) {
    // SDL's own signal handlers stay: SIGTERM arrives as SDL_QUIT.
    if (!options.accelerated) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        Fail("SDL_Init");
    }
    const Uint32 flags =
        SDL_WINDOW_SHOWN | (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_Window* window =
        SDL_CreateWindow("yardstick", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                         options.height, flags);
    if (window == nullptr) {
        Fail("SDL_CreateWindow");
    }
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: yardstick [--window WxH] [--fullscreen] [--accelerated] "
                     "[--renderer NAME] [--frames N]\n");
        return 2;
    }
    SDL_Window* window = OpenWindow(options);

    // The program's scene in video memory: the frame line, then the ten balls.
    OpenGraphMode(StandardMode(Width, Height, 16));
    if (GraphResult() != GraphOk) {
        std::fprintf(stderr, "yardstick: no video memory\n");
        return 1;
    }
    RandomSource random;
    Scene scene;
    SetUpScene(scene, random);
    SDL_Surface* picture = PictureOfVideoMemory();
    Presenter presenter;
    ChoosePath(window, options.renderer, presenter);

    // The program's frame: show the balls, the whole picture on the screen, the pause, then
    // hide and move them.
    for (long frame = 0; options.frames < 0 || frame < options.frames; ++frame) {
        ShowBalls(scene);
        presenter.Show(picture);
        if (!WaitUntil(SDL_GetTicks64() + PeriodMs)) {
            break;
        }
        StepBalls(scene);
    }

    presenter = {};
    SDL_FreeSurface(picture);
    CloseGraph();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
