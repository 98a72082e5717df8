#pragma once
// balls-trace's command line: the options (app/options.h) read into the replay's settings,
// every value checked against its range. Pure. main calls ReadTraceArguments first; once the
// outputs are open, StandardOutputConflict again with what really goes to standard output.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

constexpr uint32_t MaxFrames = 100000000;
constexpr uint32_t MaxSide = 4096;

struct TraceOptions {
    uint32_t frames = 1;
    uint32_t every = 1;  // 0: the last frame only
    bool everyGiven = false;
    uint16_t width = 640;
    uint16_t height = 480;
    uint16_t colors = 16;
    std::string screen;  // the PNG of the last frame; empty: none; "-": standard output
    std::string gif;     // the run as an animation, likewise
};

enum class TraceRequest { Run, Help, Version, Bad };

// The options, by what they set. Help and Version are requests, read before any value.
enum class TraceOption { Frames, Every, Mode, Screen, Gif, Help, Version };

struct TraceCommand {
    TraceRequest request = TraceRequest::Run;
    TraceOptions options;
    std::string error;  // for Bad: what is wrong, naming the option or argument
};

// The arguments after the program name. Options act in order: the first -h/--help or
// -V/--version decides unless an error came before it. Each option may be given once.
TraceCommand ReadTraceArguments(std::span<const char* const> args);

// One option's value into `options`; false with `error` set when the value is wrong, and for an
// option that sets no value (Help, Version) or that is none of the above. ReadTraceArguments
// calls it for each option in order.
bool ApplyTraceOption(TraceOption option, std::string_view value, TraceOptions& options,
                      std::string& error);

// What is wrong with the outputs that go to standard output ("-", or a name for standard
// output itself): at most one of them, and no --every, since no frame line is printed then.
// Empty when nothing is.
std::string StandardOutputConflict(const TraceOptions& options, bool screenToStandardOutput,
                                   bool gifToStandardOutput);

// The help text for standard output, from its "Usage:" line on, ending in a line end.
std::string_view TraceHelp();
