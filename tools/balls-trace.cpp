// The headless replay: the program's start-up and frame loop on a display in memory, with no
// pause, printing where the balls are after each frame and optionally saving the screen.
//
//   balls-trace [-f N] [-e K] [-m WxHxC] [-s FILE.png|-]
//
// A line per printed frame: the frame number k (the state after k frames), then X Y DX DY of
// balls 1 to 10. Frame 0 is the starting scene. Without --screen the kernel keeps no video
// memory, so the frames are stepped without a pixel being drawn.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/command_answers.h"
#include "app/frame.h"
#include "app/random.h"
#include "app/scene.h"
#include "ball/ball.h"
#include "platform/graph/graph.h"
#include "platform/graph/standard_mode.h"
#include "platform/output/output_file.h"
#include "platform/output/tool_process.h"
#include "tools/png.h"
#include "tools/progress.h"
#include "tools/trace_options.h"

namespace {

constexpr char Name[] = "balls-trace";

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

int Fail(const char* what, const std::string& reason) {
    std::fprintf(stderr, "%s: %s: %s\n", Name, what, reason.c_str());
    return 1;
}

int Run(const TraceOptions& options) {
    // The screen's file first: a name that cannot be written fails before any frame runs.
    OutputFile screen;
    const std::string screenWhat = "cannot write the screen to " + options.screen;
    if (!options.screen.empty() && !PngAvailable) {
        return Fail(screenWhat.c_str(), "this build of balls-trace writes no PNG files");
    }
    if (!options.screen.empty() && !screen.Open(options.screen)) {
        return Fail(screenWhat.c_str(), screen.Error());
    }
    // "-", or a name for standard output itself.
    const bool toStandardOutput = !options.screen.empty() && screen.ToStandardOutput();
    if (toStandardOutput && IsTerminal(stdout)) {
        return Fail(screenWhat.c_str(), "standard output is a terminal");
    }
    if (const std::string conflict = StandardOutputConflict(options, toStandardOutput);
        !conflict.empty()) {
        return RefuseUsage(Name, conflict);
    }
    const bool printing = !toStandardOutput;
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
    // Every line out before the screen is put in place: a run that fails changes no file.
    if (printing && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        return Fail("cannot write standard output", std::strerror(errno));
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
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    StartTool(Name);
    const TraceCommand command = ReadTraceArguments({argv + (argc > 0 ? 1 : 0), argv + argc});
    switch (command.request) {
        case TraceRequest::Help:
            return PrintAnswer(Name, TraceHelp());
        case TraceRequest::Version:
            return PrintAnswer(Name, std::string(Name) + " " BALLS_VERSION "\n");
        case TraceRequest::Bad:
            return RefuseUsage(Name, command.error);
        case TraceRequest::Run:
            break;
    }
    return Run(command.options);
}
