// The headless replay: the program's start-up and frame loop on a display in memory, with no
// pause, printing where the balls are after each frame, and optionally saving the screen of
// the last frame and the whole run as an animation.
//
//   balls-trace [-f N] [-e K] [-m WxHxC] [-s FILE.png|-] [-g FILE.gif|-]
//
// A line per printed frame: the frame number k (the state after k frames), then X Y DX DY of
// balls 1 to 10. Frame 0 is the starting scene. Without --screen and --gif the kernel keeps no
// video memory and the frames only move the balls: nothing of the drawing runs.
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
#include "platform/output/cleanup.h"
#include "platform/output/output_file.h"
#include "platform/output/tool_process.h"
#include "tools/gif.h"
#include "tools/png.h"
#include "tools/progress.h"
#include "tools/trace_options.h"

namespace {

constexpr char Name[] = "balls-trace";
// Each frame of the animation is shown as long as the program pauses on it.
constexpr uint16_t GifDelay = FrameDelayMs / 10;

// "k X Y DX DY ..." for balls 1 to 10. False when standard output cannot take it.
bool PrintFrame(const BallTable& balls, uint32_t frame) {
    char line[16 + BallCount * 4 * 8];
    char* at = std::to_chars(line, line + 16, frame).ptr;
    for (BallIndex i = 1; i <= BallCount; ++i) {
        const Ball& ball = balls[i];
        for (const int value : {int{ball.X}, int{ball.Y}, int{ball.DX}, int{ball.DY}}) {
            *at++ = ' ';
            at = std::to_chars(at, at + 7, value).ptr;
        }
    }
    *at++ = '\n';
    const size_t size = static_cast<size_t>(at - line);
    return std::fwrite(line, 1, size, stdout) == size;
}

int Fail(const std::string& what, const std::string& reason) {
    std::fprintf(stderr, "%s: %s: %s\n", Name, what.c_str(), reason.c_str());
    return 1;
}

// An image the replay writes: the PNG of the last frame, or the animation.
struct Output {
    const std::string& name;  // empty when not asked for
    const char* format;
    bool available;
    bool (*load)(std::string& error);  // the writer's library
    std::string what;                  // the start of its failure line
    OutputFile file;

    bool Wanted() const { return !name.empty(); }
    bool ToStandardOutput() const { return Wanted() && file.ToStandardOutput(); }
};

// Both opened, and their writers' libraries loaded, before the first frame, so that a name
// that cannot be written or a library that cannot be loaded fails at once.
// 0, or the status after its line.
int Open(const TraceOptions& options, Output& screen, Output& gif) {
    for (Output* output : {&screen, &gif}) {
        if (!output->Wanted()) {
            continue;
        }
        if (!output->available) {
            return Fail(output->what, std::string("this build of balls-trace writes no ") +
                                          output->format + " files");
        }
        if (!output->file.Open(output->name)) {
            return Fail(output->what, output->file.Error());
        }
        if (std::string error; !output->load(error)) {
            return Fail(output->what, error);
        }
        if (output->ToStandardOutput() && IsTerminal(stdout)) {
            return Fail(output->what, "standard output is a terminal");
        }
    }
    // "-", or a name for standard output itself.
    const std::string conflict =
        StandardOutputConflict(options, screen.ToStandardOutput(), gif.ToStandardOutput());
    if (!conflict.empty()) {
        return RefuseUsage(Name, conflict);
    }
    // Two names for one file, or one name twice: the animation would be lost under the screen.
    if (screen.Wanted() && gif.Wanted() && !screen.ToStandardOutput() &&
        screen.file.SameFileAs(gif.file)) {
        return RefuseUsage(Name, "--screen and --gif name the same file");
    }
    return 0;
}

// Both images put in place together: each finished first, so that one that cannot be
// completed changes no file, then both renamed with the signals held, so that no signal ends the
// run between the two. 0, or the status after its line.
int PutInPlace(Output& screen, Output& gif) {
    for (Output* output : {&gif, &screen}) {
        if (output->Wanted() && !output->file.Finish()) {
            return Fail(output->what, output->file.Error());
        }
    }
    const SignalsHeld held;
    for (Output* output : {&gif, &screen}) {
        if (output->Wanted() && !output->file.Place()) {
            return Fail(output->what, output->file.Error());
        }
    }
    return 0;
}

// The frames printed and stepped, `pause` run during each frame's pause. Without video memory
// a frame only moves the balls. 0, or the status after its line; 1 with no line when `pause`
// answered false.
template <class Pause>
int Replay(const TraceOptions& options, bool printing, Scene& scene, Pause&& pause) {
    const bool drawing = GetVideoMemory().pixels != nullptr;
    const bool lineByLine = printing && IsTerminal(stdout);
    Progress progress(options.frames);
    int printError = 0;
    auto print = [&](uint32_t frame) {
        if (!printing) {
            return true;
        }
        if (lineByLine) {
            progress.Clear();
        }
        if (!PrintFrame(scene.balls, frame)) {
            printError = errno;
            return false;
        }
        return true;
    };
    bool printed = true;
    if (options.frames == 0 || options.every != 0) {
        printed = print(0);
    }
    bool going = true;
    for (uint32_t frame = 1; printed && frame <= options.frames; ++frame) {
        if (drawing) {
            RunFrame(scene, [&] { going = pause(); });
        } else {
            MoveBalls(scene);
        }
        if (!going) {
            progress.Clear();
            return 1;  // the pause's own failure, which its caller reports
        }
        if (frame == options.frames || (options.every != 0 && frame % options.every == 0)) {
            printed = print(frame);
        }
        progress.Update(frame);
    }
    progress.Clear();
    return printed ? 0 : Fail("cannot write standard output", std::strerror(printError));
}

IndexedImage Screen(uint16_t colors) {
    const VideoView view = GetVideoMemory();
    return {view.pixels, static_cast<uint32_t>(view.width), static_cast<uint32_t>(view.height),
            std::span<const Rgb>(view.palette->data(), colors)};
}

// The run, every frame's screen going into `animation` during its pause when that is wanted;
// then the last frame's screen into both images. 0, or the status after its line.
int RunFrames(const TraceOptions& options, bool printing, Scene& scene, Output& screen,
              Output& gif) {
    const IndexedImage image = Screen(options.colors);
    GifWriter animation;
    std::string error;
    if (gif.Wanted() &&
        !animation.Start(gif.file, image.width, image.height, image.palette, error)) {
        return Fail(gif.what, error);
    }
    const auto addFrame = [&] { return animation.AddFrame(image.pixels, GifDelay, error); };
    const int status = gif.Wanted() ? Replay(options, printing, scene, addFrame)
                                    : Replay(options, printing, scene, [] { return true; });
    if (status != 0) {
        return error.empty() ? status : Fail(gif.what, error);
    }
    ShowBalls(scene);
    if (gif.Wanted() && (!addFrame() || !animation.Finish(error))) {
        return Fail(gif.what, error);
    }
    if (screen.Wanted() && !WritePng(screen.file, image, error)) {
        return Fail(screen.what, error);
    }
    return 0;
}

int Run(const TraceOptions& options) {
    Output screen{options.screen,
                  "PNG",
                  PngAvailable,
                  LoadPngWriter,
                  "cannot write the screen to " + options.screen,
                  {}};
    Output gif{options.gif,
               "GIF",
               GifAvailable,
               LoadGifWriter,
               "cannot write the animation to " + options.gif,
               {}};
    if (const int status = Open(options, screen, gif); status != 0) {
        return status;
    }
    const bool printing = !screen.ToStandardOutput() && !gif.ToStandardOutput();
    if (!(printing && IsTerminal(stdout))) {
        std::setvbuf(stdout, nullptr, _IOFBF, size_t{1} << 20);
    }
    OpenGraphMode(StandardMode(options.width, options.height, options.colors),
                  screen.Wanted() || gif.Wanted() ? VideoMemory::Kept : VideoMemory::None);
    if (const int16_t result = GraphResult(); result != GraphOk) {
        return Fail("cannot open the screen", GraphErrorMsg(result));
    }
    RandomSource random;
    Scene scene;
    SetUpScene(scene, random);
    if (const int status = RunFrames(options, printing, scene, screen, gif); status != 0) {
        return status;
    }
    // Every line out before a file is put in place: a run that fails changes no file.
    if (printing && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        return Fail("cannot write standard output", std::strerror(errno));
    }
    if (const int status = PutInPlace(screen, gif); status != 0) {
        return status;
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
            return PrintAnswer(Name, VersionText(Name));
        case TraceRequest::Bad:
            return RefuseUsage(Name, command.error);
        case TraceRequest::Run:
            break;
    }
    return Run(command.options);
}
