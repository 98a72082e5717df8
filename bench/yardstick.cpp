// The yardstick for the program's memory and idle cost: the least an SDL program can do to
// show a 640 x 480 picture of 8-bit palette indices every 580 ms. It opens the same window,
// converts its 8-bit surface into the window surface, updates the window and waits for the
// next deadline in the event wait, until a key, a close request or SIGTERM.
//
//   yardstick [--accelerated] [--frames N]
//
// By default SDL is told not to accelerate the window framebuffer, so the window surface is
// X11 shared memory. --accelerated leaves SDL's default choice, which on Linux loads the
// OpenGL stack to decide and may put the window surface behind a renderer texture.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int Width = 640;
constexpr int Height = 480;
constexpr Uint64 PeriodMs = 580;

constexpr SDL_Color Palette[16] = {
    {0x00, 0x00, 0x00, 0xFF}, {0x00, 0x00, 0xAA, 0xFF}, {0x00, 0xAA, 0x00, 0xFF},
    {0x00, 0xAA, 0xAA, 0xFF}, {0xAA, 0x00, 0x00, 0xFF}, {0xAA, 0x00, 0xAA, 0xFF},
    {0xAA, 0x55, 0x00, 0xFF}, {0xAA, 0xAA, 0xAA, 0xFF}, {0x55, 0x55, 0x55, 0xFF},
    {0x55, 0x55, 0xFF, 0xFF}, {0x55, 0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF},
};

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

}  // namespace

int main(int argc, char** argv) {
    bool accelerated = false;
    long frames = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--accelerated") == 0) {
            accelerated = true;
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::strtol(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: yardstick [--accelerated] [--frames N]\n");
            return 2;
        }
    }

    if (!accelerated) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        Fail("SDL_Init");
    }
    SDL_Window* window = SDL_CreateWindow("yardstick", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, Width, Height, SDL_WINDOW_SHOWN);
    if (window == nullptr) {
        Fail("SDL_CreateWindow");
    }
    if (SDL_GetWindowSurface(window) == nullptr) {
        Fail("SDL_GetWindowSurface");
    }
    // Which path SDL took: with a renderer behind the window surface, SDL uploads the surface
    // into a texture and draws it at every update.
    SDL_RendererInfo info;
    SDL_Renderer* renderer = SDL_GetRenderer(window);
    if (renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0) {
        std::fprintf(stderr, "yardstick: window surface: %s renderer\n", info.name);
    } else {
        std::fprintf(stderr, "yardstick: window surface: video driver's framebuffer\n");
    }
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormat(0, Width, Height, 8, SDL_PIXELFORMAT_INDEX8);
    if (picture == nullptr || SDL_SetPaletteColors(picture->format->palette, Palette, 0, 16)) {
        Fail("8-bit surface");
    }

    for (int frame = 0; frames < 0 || frame < frames; ++frame) {
        Draw(picture, frame);
        SDL_Surface* screen = SDL_GetWindowSurface(window);
        if (screen == nullptr || SDL_BlitSurface(picture, nullptr, screen, nullptr) != 0 ||
            SDL_UpdateWindowSurface(window) != 0) {
            Fail("window surface");
        }
        if (!WaitUntil(SDL_GetTicks64() + PeriodMs)) {
            break;
        }
    }

    SDL_FreeSurface(picture);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
