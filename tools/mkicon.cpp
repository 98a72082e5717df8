// mkicon: the program's icon for the desktop's icon theme.
//
//   mkicon png SIZE FILE.png   the icon SIZE pixels square (16 to 64 drawn at that size,
//                              larger sizes a whole multiple of 64 with each pixel repeated)
//   mkicon svg FILE.svg        the same picture as a scalable image, on the 64-pixel grid
//
// Status 0 done, 1 the file could not be written, 2 a bad argument. Either file is replaced
// only when it is complete (platform/output/output_file.h).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_answers.h"
#include "platform/graph/icon.h"
#include "platform/graph/standard_mode.h"
#include "platform/output/tool_process.h"
#include "tools/png.h"

namespace {

constexpr char Name[] = "mkicon";

constexpr char Help[] =
    "Usage: mkicon png SIZE FILE.png | mkicon svg FILE.svg\n"
    "Paints the program's icon: SIZE pixels square (16 to 64, or a multiple of 64) as a PNG,\n"
    "or scalable on its 64-pixel grid as an SVG.\n"
    "\n"
    "Exit status: 0 done; 1 the file cannot be written; 2 a bad argument.\n";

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

int CannotWrite(OutputFile& out, const std::string& path, const std::string& error) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", Name, path.c_str(),
                 (error.empty() ? out.Error() : error).c_str());
    return 1;
}

int WriteIconPng(std::string_view sizeText, const std::string& path) {
    const std::string text(sizeText);
    char* end = nullptr;
    const long size = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || text.find_first_not_of("0123456789") != text.npos) {
        return RefuseUsage(Name, "SIZE '" + text + "' is not a number");
    }
    const std::vector<uint8_t> pixels =
        size <= 4096 ? IconPixels(static_cast<int32_t>(size)) : std::vector<uint8_t>{};
    if (pixels.empty()) {
        return RefuseUsage(Name, "no icon of " + text +
                                     " pixels: 16 to 64, or a multiple of 64 "
                                     "up to 4096");
    }
    const IndexedImage image{pixels.data(), static_cast<uint32_t>(size),
                             static_cast<uint32_t>(size), StandardPalette};
    OutputFile out;
    std::string error;
    if (!out.Open(path) || !WritePng(out, image, error) || !out.Commit()) {
        return CannotWrite(out, path, error);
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
    OutputFile out;
    if (!out.Open(path) || !out.Write(svg.data(), svg.size()) || !out.Commit()) {
        return CannotWrite(out, path, {});
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    StartTool(Name);
    std::vector<std::string_view> words;
    if (const auto status =
            AnswerHelpOnly(Name, Help, {argv + (argc > 0 ? 1 : 0), argv + argc}, words)) {
        return *status;
    }
    const std::string_view kind = words.empty() ? "" : words[0];
    if (kind == "png" && words.size() == 3) {
        return WriteIconPng(words[1], std::string(words[2]));
    }
    if (kind == "svg" && words.size() == 2) {
        return WriteIconSvg(std::string(words[1]));
    }
    return RefuseUsage(Name, "expected png SIZE FILE.png or svg FILE.svg");
}
