// The headless replay: the program's start-up and frame loop on a display in memory, with no
// pause, printing where the balls are after each frame and optionally saving the screen.
//
//   balls-trace [--frames N] [--every K] [--mode WxHxC] [--screen FILE.png]
//
// A line per printed frame: the frame number k (the state after k frames), then X Y DX DY of
// balls 1 to 10. Frame 0 is the starting scene.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame.h"
#include "app/random.h"
#include "app/scene.h"
#include "ball/ball.h"
#include "platform/files.h"
#include "platform/graph.h"
#include "platform/standard_mode.h"
#include "tools/png.h"

namespace {

constexpr char Usage[] =
    "usage: balls-trace [--frames N] [--every K] [--mode WxHxC] [--screen FILE.png]";

constexpr uint32_t MaxFrames = 100000000;
constexpr uint32_t MaxSide = 4096;

struct Options {
    uint32_t frames = 1;
    uint32_t every = 1;  // 0: the last frame only
    uint16_t width = 640;
    uint16_t height = 480;
    uint16_t colors = 16;
    std::string screen;  // empty: no screenshot
};

// One line saying what is wrong, with the usage.
[[noreturn]] void BadArguments(const std::string& what) {
    std::fprintf(stderr, "balls-trace: %s; %s\n", what.c_str(), Usage);
    std::exit(2);
}

// Decimal digits only, from low to high.
uint32_t ParseNumber(std::string_view text, uint32_t low, uint32_t high, std::string_view what) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Built up in place: GCC 12 at -O3 reports a false -Wrestrict overlap for
    // "'" + std::string(text) + "'".
    std::string quoted(1, '\'');
    quoted.append(text);
    quoted.push_back('\'');
    if (error == std::errc::result_out_of_range ||
        (error == std::errc{} && stop == end && (value < low || value > high))) {
        BadArguments(std::string(what) + ": " + quoted + " is out of range " + std::to_string(low) +
                     " to " + std::to_string(high));
    }
    if (error != std::errc{} || stop != end) {
        BadArguments(std::string(what) + ": " + quoted + " is not a number");
    }
    return value;
}

void ParseMode(std::string_view text, Options& options) {
    const size_t first = text.find('x');
    const size_t second = first == std::string_view::npos ? first : text.find('x', first + 1);
    if (second == std::string_view::npos) {
        BadArguments("--mode: '" + std::string(text) + "' is not WxHxC");
    }
    options.width =
        static_cast<uint16_t>(ParseNumber(text.substr(0, first), 1, MaxSide, "--mode width"));
    options.height = static_cast<uint16_t>(
        ParseNumber(text.substr(first + 1, second - first - 1), 1, MaxSide, "--mode height"));
    options.colors =
        static_cast<uint16_t>(ParseNumber(text.substr(second + 1), 2, 16, "--mode colours"));
}

Options ParseArguments(int argc, char** argv) {
    constexpr std::string_view names[] = {"--frames", "--every", "--mode", "--screen"};
    bool seen[std::size(names)] = {};
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s\n", Usage);
            std::exit(0);
        }
        size_t which = 0;
        while (which < std::size(names) && names[which] != arg) {
            ++which;
        }
        if (which == std::size(names)) {
            BadArguments((arg.starts_with("-") ? "unknown option '" : "unexpected argument '") +
                         std::string(arg) + "'");
        }
        if (seen[which]) {
            BadArguments(std::string(arg) + " given twice");
        }
        seen[which] = true;
        if (i + 1 == argc) {
            BadArguments(std::string(arg) + " needs a value");
        }
        const std::string_view value = argv[++i];
        switch (which) {
            case 0:
                options.frames = ParseNumber(value, 0, MaxFrames, arg);
                break;
            case 1:
                options.every = ParseNumber(value, 0, MaxFrames, arg);
                break;
            case 2:
                ParseMode(value, options);
                break;
            default:
                if (value.empty()) {
                    BadArguments("--screen needs a file name");
                }
                options.screen = value;
                break;
        }
    }
    return options;
}

// "k X Y DX DY ..." for balls 1 to 10.
void PrintFrame(uint32_t frame) {
    char line[16 + BallCount * 4 * 8];
    char* at = std::to_chars(line, line + 16, frame).ptr;
    for (BallIndex i = 1; i <= BallCount; ++i) {
        const Ball& ball = Balls[i];
        for (const int value : {int{ball.X}, int{ball.Y}, int{ball.DX}, int{ball.DY}}) {
            *at++ = ' ';
            at = std::to_chars(at, at + 7, value).ptr;
        }
    }
    *at++ = '\n';
    std::fwrite(line, 1, static_cast<size_t>(at - line), stdout);
}

// A progress line on standard error when that is a terminal and the run has taken more than a
// second, refreshed a few times a second; cleared before other output reaches the terminal.
class Progress {
  public:
    explicit Progress(uint32_t total)
        : enabled_(IsTerminal(stderr)), total_(total), start_(Clock::now()), shownAt_(start_) {}

    void Update(uint32_t done) {
        if (!enabled_ || --countdown_ != 0) {
            return;
        }
        countdown_ = FramesPerCheck;
        const auto now = Clock::now();
        if (now - start_ < std::chrono::seconds(1) || now - shownAt_ < RefreshPeriod) {
            return;
        }
        shownAt_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        std::fprintf(stderr, "\rballs-trace: frame %u of %u, %.0f frames/s\x1b[K", done, total_,
                     done / seconds);
        shown_ = true;
    }

    void Clear() {
        if (shown_) {
            std::fputs("\r\x1b[K", stderr);
            shown_ = false;
        }
    }

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr uint32_t FramesPerCheck = 64;
    static constexpr auto RefreshPeriod = std::chrono::milliseconds(250);

    bool enabled_;
    bool shown_ = false;
    uint32_t total_;
    uint32_t countdown_ = FramesPerCheck;
    Clock::time_point start_;
    Clock::time_point shownAt_;
};

// Video memory through the palette.
std::vector<uint8_t> ScreenRgb() {
    const VideoView view = GetVideoMemory();
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(view.width) * size_t(view.height) * 3);
    for (size_t p = 0; p < size_t(view.width) * size_t(view.height); ++p) {
        const Rgb colour = (*view.palette)[view.pixels[p] & 0x0F];
        rgb.insert(rgb.end(), {colour.r, colour.g, colour.b});
    }
    return rgb;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseArguments(argc, argv);

    const bool lineByLine = IsTerminal(stdout);
    if (!lineByLine) {
        std::setvbuf(stdout, nullptr, _IOFBF, size_t{1} << 20);
    }

    OpenGraphMode(StandardMode(options.width, options.height, options.colors));
    if (const int16_t result = GraphResult(); result != GraphOk) {
        std::fprintf(stderr, "balls-trace: %s\n", GraphErrorMsg(result).c_str());
        return 1;
    }
    RandomSource random;
    SetUpScene(random);

    Progress progress(options.frames);
    auto print = [&](uint32_t frame) {
        if (lineByLine) {
            progress.Clear();
        }
        PrintFrame(frame);
    };
    if (options.frames == 0 || options.every != 0) {
        print(0);
    }
    for (uint32_t frame = 1; frame <= options.frames; ++frame) {
        RunFrame([] {});
        if (frame == options.frames || (options.every != 0 && frame % options.every == 0)) {
            print(frame);
        }
        progress.Update(frame);
    }
    progress.Clear();

    int status = 0;
    if (!options.screen.empty()) {
        ShowBalls();
        const VideoView view = GetVideoMemory();
        if (!WritePng(options.screen, static_cast<uint32_t>(view.width),
                      static_cast<uint32_t>(view.height), ScreenRgb())) {
            std::fprintf(stderr, "balls-trace: cannot write the screen to %s\n",
                         options.screen.c_str());
            status = 1;
        }
    }
    CloseGraph();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "balls-trace: cannot write standard output\n");
        status = 1;
    }
    return status;
}
