// The headless replay: the program's start-up and frame loop on a display in memory, with no
// pause, printing where the balls are after each frame and optionally saving the screen.
//
//   balls-trace [--frames N] [--every K] [--mode WxHxC] [--screen FILE.png|-]
//
// A line per printed frame: the frame number k (the state after k frames), then X Y DX DY of
// balls 1 to 10. Frame 0 is the starting scene. Without --screen the kernel keeps no video
// memory, so the frames are stepped without a pixel being drawn.
#include <getopt.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "app/frame.h"
#include "app/random.h"
#include "app/scene.h"
#include "ball/ball.h"
#include "platform/graph/graph.h"
#include "platform/graph/standard_mode.h"
#include "platform/output/terminal.h"
#include "platform/output/output_file.h"
#include "tools/png.h"

namespace {

constexpr char Usage[] =
    "usage: balls-trace [--frames N] [--every K] [--mode WxHxC] [--screen FILE.png|-]";

constexpr char Help[] =
    "Replays the balls headless: the program's scene and frame step with no window and no\n"
    "pause, printing X Y DX DY of balls 1 to 10 after each frame.\n"
    "\n"
    "  -f, --frames N      frames to run, 0 to 100000000 (default 1)\n"
    "  -e, --every K       print frame 0 and every K-th frame; 0: only the last (default 1)\n"
    "  -m, --mode WxHxC    screen of W x H pixels (1 to 4096) and C colours (2 to 16)\n"
    "                      (default 640x480x16)\n"
    "  -s, --screen FILE   write the screen after the last frame as a PNG; - writes it to\n"
    "                      standard output, and then no frame is printed\n"
    "  -h, --help          print this help and exit\n"
    "  -V, --version       print the version and exit\n";

constexpr uint32_t MaxFrames = 100000000;
constexpr uint32_t MaxSide = 4096;

struct Options {
    uint32_t frames = 1;
    uint32_t every = 1;  // 0: the last frame only
    uint16_t width = 640;
    uint16_t height = 480;
    uint16_t colors = 16;
    std::string screen;  // empty: no screenshot; "-": standard output
    bool everyGiven = false;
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
    // The leading ':' makes a missing value its own answer; errors are reported here.
    constexpr char ShortOptions[] = ":f:e:m:s:hV";
    static const option LongOptions[] = {
        {"frames", required_argument, nullptr, 'f'},
        {"every", required_argument, nullptr, 'e'},
        {"mode", required_argument, nullptr, 'm'},
        {"screen", required_argument, nullptr, 's'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    const auto longName = [](int shortName) {
        for (const option& o : LongOptions) {
            if (o.val == shortName) {
                return std::string("--") + o.name;
            }
        }
        return std::string("-") + static_cast<char>(shortName);
    };
    Options options;
    std::string seen;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ShortOptions, LongOptions, nullptr)) != -1;) {
        // The option as it was written: argv[optind - 1] holds it unless a short option's
        // value followed it in the same word.
        const std::string written = optind > 0 && optind <= argc ? argv[optind - 1] : "";
        if (c == '?') {
            if (optopt != 0 && std::strchr("hV", optopt) != nullptr) {
                BadArguments(longName(optopt) + " takes no value");
            }
            BadArguments("unknown option '" +
                         (optopt != 0 ? std::string("-") + static_cast<char>(optopt) : written) +
                         "'");
        }
        if (c == ':') {
            BadArguments((written.starts_with("-") ? written : longName(optopt)) +
                         " needs a value");
        }
        if (c == 'h') {
            std::printf("%s\n\n%s", Usage, Help);
            std::exit(0);
        }
        if (c == 'V') {
            std::printf("balls-trace %s\n", BALLS_VERSION);
            std::exit(0);
        }
        if (seen.find(static_cast<char>(c)) != std::string::npos) {
            BadArguments(longName(c) + " given twice");
        }
        seen.push_back(static_cast<char>(c));
        const std::string_view value = optarg;
        switch (c) {
            case 'f':
                options.frames = ParseNumber(value, 0, MaxFrames, "--frames");
                break;
            case 'e':
                options.every = ParseNumber(value, 0, MaxFrames, "--every");
                options.everyGiven = true;
                break;
            case 'm':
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
    if (optind < argc) {
        BadArguments("unexpected argument '" + std::string(argv[optind]) + "'");
    }
    if (options.screen == "-" && options.everyGiven) {
        BadArguments("--every: no frame is printed when the screen goes to standard output");
    }
    return options;
}

// "k X Y DX DY ..." for balls 1 to 10. False when standard output cannot take it.
bool PrintFrame(uint32_t frame) {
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
    const size_t size = static_cast<size_t>(at - line);
    return std::fwrite(line, 1, size, stdout) == size;
}

// A progress line on standard error when that is a terminal and the run has taken more than a
// second, refreshed a few times a second; cleared before other output reaches the terminal,
// and by an interrupt.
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
        InterruptClearsLine(true);
        std::fprintf(stderr, "\rballs-trace: frame %u of %u, %.0f frames/s\x1b[K", done, total_,
                     done / seconds);
        shown_ = true;
    }

    void Clear() {
        if (shown_) {
            std::fputs("\r\x1b[K", stderr);
            InterruptClearsLine(false);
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

int Fail(const char* what, const std::string& reason) {
    std::fprintf(stderr, "balls-trace: %s: %s\n", what, reason.c_str());
    return 1;
}

int Run(const Options& options) {
    // The screen's file first: a name that cannot be written fails before any frame runs.
    OutputFile screen;
    const std::string screenWhat = "cannot write the screen to " + options.screen;
    if (!options.screen.empty() && !PngAvailable) {
        return Fail(screenWhat.c_str(), "this build of balls-trace writes no PNG files");
    }
    if (!options.screen.empty() && !screen.Open(options.screen)) {
        return Fail(screenWhat.c_str(), screen.Error());
    }
    const bool printing = options.screen != "-";
    const bool lineByLine = printing && IsTerminal(stdout);
    if (!lineByLine) {
        std::setvbuf(stdout, nullptr, _IOFBF, size_t{1} << 20);
    }

    OpenGraphMode(StandardMode(options.width, options.height, options.colors),
                  options.screen.empty() ? VideoMemory::None : VideoMemory::Kept);
    if (const int16_t result = GraphResult(); result != GraphOk) {
        std::fprintf(stderr, "balls-trace: %s\n", GraphErrorMsg(result).c_str());
        return 1;
    }
    RandomSource random;
    SetUpScene(random);

    Progress progress(options.frames);
    int printError = 0;
    auto print = [&](uint32_t frame) {
        if (!printing) {
            return true;
        }
        if (lineByLine) {
            progress.Clear();
        }
        if (!PrintFrame(frame)) {
            printError = errno;
            return false;
        }
        return true;
    };
    bool printed = true;
    if (options.frames == 0 || options.every != 0) {
        printed = print(0);
    }
    for (uint32_t frame = 1; printed && frame <= options.frames; ++frame) {
        RunFrame([] {});
        if (frame == options.frames || (options.every != 0 && frame % options.every == 0)) {
            printed = print(frame);
        }
        progress.Update(frame);
    }
    progress.Clear();
    if (!printed) {
        return Fail("cannot write standard output", std::strerror(printError));
    }

    if (!options.screen.empty()) {
        ShowBalls();
        const VideoView view = GetVideoMemory();
        const IndexedImage image{view.pixels, static_cast<uint32_t>(view.width),
                                 static_cast<uint32_t>(view.height),
                                 std::span<const Rgb>(view.palette->data(), options.colors)};
        std::string error;
        if (!WritePng(screen, image, error)) {
            return Fail(screenWhat.c_str(), error);
        }
        if (!screen.Commit()) {
            return Fail(screenWhat.c_str(), screen.Error());
        }
    }
    CloseGraph();
    if (printing && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        return Fail("cannot write standard output", std::strerror(errno));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseArguments(argc, argv);
    EndOnInterrupt();
    try {
        return Run(options);
    } catch (const std::bad_alloc&) {
        // The screen's temporary file, if any, is gone with the unwinding.
        std::fputs("balls-trace: out of memory\n", stderr);
        return 1;
    }
}
