// mkicon: the program's icon for the desktop's icon theme.
//
//   mkicon png SIZE FILE.png   the icon SIZE pixels square (16 to 64 drawn at that size,
//                              larger sizes a whole multiple of 64 with each pixel repeated)
//   mkicon svg FILE.svg        the same picture as a scalable image, on the 64-pixel grid
//
// Status 0 done, 1 the file could not be written, 2 a bad argument.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graph/icon.h"
#include "platform/graph/standard_mode.h"
#include "tools/png.h"

namespace {

int Usage() {
    std::fputs("usage: mkicon png SIZE FILE.png | mkicon svg FILE.svg\n", stderr);
    return 2;
}

// The icon's palette indexes at `size` pixels, or empty for a size it cannot have.
std::vector<uint8_t> IconPixels(int32_t size) {
    const int32_t drawn = size <= IconMaxSize ? size : IconMaxSize;
    const int32_t repeat = size / drawn;
    if (size < IconMinSize || drawn * repeat != size) {
        return {};
    }
    std::vector<uint8_t> small(size_t(drawn) * size_t(drawn));
    Canvas canvas{small.data(), drawn, drawn};
    if (!PaintIcon(canvas)) {
        return {};
    }
    std::vector<uint8_t> pixels(size_t(size) * size_t(size));
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            pixels[size_t(y) * size_t(size) + size_t(x)] =
                small[size_t(y / repeat) * size_t(drawn) + size_t(x / repeat)];
        }
    }
    return pixels;
}

int WriteIconPng(const char* sizeText, const std::string& path) {
    char* end = nullptr;
    const long size = std::strtol(sizeText, &end, 10);
    if (end == sizeText || *end != '\0' || size < IconMinSize || size > 4096) {
        return Usage();
    }
    const std::vector<uint8_t> pixels = IconPixels(static_cast<int32_t>(size));
    if (pixels.empty()) {
        std::fprintf(stderr, "mkicon: no icon of %ld pixels: 16 to 64, or a multiple of 64\n",
                     size);
        return 2;
    }
    const IndexedImage image{pixels.data(), static_cast<uint32_t>(size),
                             static_cast<uint32_t>(size), StandardPalette};
    OutputFile out;
    std::string error;
    if (!out.Open(path) || !WritePng(out, image, error) || !out.Commit()) {
        std::fprintf(stderr, "mkicon: cannot write %s: %s\n", path.c_str(),
                     (error.empty() ? out.Error() : error).c_str());
        return 1;
    }
    return 0;
}

std::string Hex(uint8_t index) {
    const Rgb c = StandardPalette[index & 0x0F];
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// One-pixel lines through the centres of the grid's pixels, as the raster draws them.
std::string IconSvg() {
    const std::string grid = std::to_string(IconGrid);
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        grid + "\" height=\"" + grid + "\" viewBox=\"0 0 " + grid + " " + grid + "\">\n";
    svg += "  <rect width=\"" + grid + "\" height=\"" + grid + "\" fill=\"" + Hex(0) + "\"/>\n";
    svg += "  <g fill=\"none\" stroke-width=\"1\">\n";
    const std::string side = std::to_string(IconGrid - 3);
    svg += "    <rect x=\"1.5\" y=\"1.5\" width=\"" + side + "\" height=\"" + side +
           "\" stroke=\"" + Hex(IconFrameColor) + "\"/>\n";
    for (const IconBall& ball : IconBalls) {
        svg += "    <circle cx=\"" + std::to_string(ball.x) + ".5\" cy=\"" +
               std::to_string(ball.y) + ".5\" r=\"" + std::to_string(ball.radius) + "\" stroke=\"" +
               Hex(ball.color) + "\"/>\n";
    }
    svg += "  </g>\n</svg>\n";
    return svg;
}

int WriteIconSvg(const std::string& path) {
    const std::string svg = IconSvg();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
    if (file != nullptr && std::fclose(file) != 0) {
        written = false;
    }
    if (!written) {
        std::fprintf(stderr, "mkicon: cannot write %s\n", path.c_str());
        if (file != nullptr) {
            std::remove(path.c_str());  // the partial file this run wrote
        }
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view kind = argc > 1 ? argv[1] : "";
    if (kind == "png" && argc == 4) {
        return WriteIconPng(argv[2], argv[3]);
    }
    if (kind == "svg" && argc == 3) {
        return WriteIconSvg(argv[2]);
    }
    return Usage();
}
