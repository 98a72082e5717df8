/*
 * Turns the replay's command line into a TraceCommand: a request to run, to print the help or the
 * version, or a refusal with its reason. ReadTraceArguments walks the parsed options in order and
 * hands each value to ApplyTraceOption, which checks it and stores it in the options. What depends
 * on several options together is checked only after that walk, by StandardOutputConflict. Errors
 * travel as text: an empty string means that nothing is wrong so far, and the first error found
 * ends the walk.
 */
#include "tools/trace_options.h"

#include <charconv>
#include <system_error>

#include "app/options.h"

namespace {

constexpr int Id(TraceOption option) {
    return static_cast<int>(option);
}

constexpr OptionSpec Options[] = {
    {Id(TraceOption::Frames), 'f', "frames", true},
    {Id(TraceOption::Every), 'e', "every", true},
    {Id(TraceOption::Mode), 'm', "mode", true},
    {Id(TraceOption::Screen), 's', "screen", true},
    {Id(TraceOption::Gif), 'g', "gif", true},
    {Id(TraceOption::Help), 'h', "help", false},
    {Id(TraceOption::Version), 'V', "version", false},
};
// ReadTraceArguments sizes its array of options already seen by this count and indexes it by id,
// so the value of each TraceOption in the table must be below the number of rows.
constexpr size_t OptionCount = sizeof Options / sizeof Options[0];

// Decimal digits only, from low to high; false with `error` set otherwise.
bool ParseNumber(std::string_view text, uint32_t low, uint32_t high, std::string_view what,
                 uint32_t& value, std::string& error) {
    const char* end = text.data() + text.size();
    // On overflow from_chars leaves value as it was, so the failure code has to be tested as well
    // as the range. A number that fits 32 bits but is out of range has already been stored when
    // the function returns false.
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    // Separates a number that is too large from text that is no number: 99999999999 is reported as
    // out of range, while 12a, -5 and an empty text are not numbers.
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == text.npos;
    if (digits && (failure == std::errc::result_out_of_range || value < low || value > high)) {
        error = std::string(what) + ": " + Quoted(text) + " is out of range " +
                std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    if (!digits || failure != std::errc{} || stop != end) {
        error = std::string(what) + ": " + Quoted(text) + " is not a number";
        return false;
    }
    return true;
}

// Splits at the first two x characters: in 640x480x16 they are at 3 and 7, so the height is the 3
// characters from 4. A third x stays in the colours, and 640x480x16x2 fails there because 16x2 is
// not a number.
bool ParseMode(std::string_view text, TraceOptions& options, std::string& error) {
    const size_t first = text.find('x');
    const size_t second = first == text.npos ? first : text.find('x', first + 1);
    if (second == text.npos) {
        error = "--mode: " + Quoted(text) + " is not WxHxC";
        return false;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t colors = 0;
    if (!ParseNumber(text.substr(0, first), 1, MaxSide, "--mode width", width, error) ||
        !ParseNumber(text.substr(first + 1, second - first - 1), 1, MaxSide, "--mode height",
                     height, error) ||
        !ParseNumber(text.substr(second + 1), 2, 16, "--mode colours", colors, error)) {
        return false;
    }
    // Stored only once all three numbers have passed, so a refused mode leaves the options
    // unchanged. The casts lose nothing as long as MaxSide fits in 16 bits.
    options.width = static_cast<uint16_t>(width);
    options.height = static_cast<uint16_t>(height);
    options.colors = static_cast<uint16_t>(colors);
    return true;
}

// Refuses only an empty name; a lone - passes as a name and is given its meaning in
// ReadTraceArguments.
bool ParseFileName(std::string_view value, std::string_view option, std::string& name,
                   std::string& error) {
    if (value.empty()) {
        error = std::string(option) + " needs a file name";
        return false;
    }
    name = value;
    return true;
}

std::string LongName(int id) {
    for (const OptionSpec& spec : Options) {
        if (spec.id == id) {
            return "--" + std::string(spec.longName);
        }
    }
    return {};
}

}  // namespace

bool ApplyTraceOption(TraceOption option, std::string_view value, TraceOptions& options,
                      std::string& error) {
    switch (option) {
        case TraceOption::Frames:
            return ParseNumber(value, 0, MaxFrames, "--frames", options.frames, error);
        case TraceOption::Every:
            // Remembers that the option was given, which its value cannot tell: --every 1 equals
            // the default, yet it must still conflict with output to standard output.
            options.everyGiven = true;
            return ParseNumber(value, 0, MaxFrames, "--every", options.every, error);
        case TraceOption::Mode:
            return ParseMode(value, options, error);
        case TraceOption::Screen:
            return ParseFileName(value, "--screen", options.screen, error);
        case TraceOption::Gif:
            return ParseFileName(value, "--gif", options.gif, error);
        case TraceOption::Help:
        case TraceOption::Version:
            break;
    }
    // Reached by the options that carry no value, and by an id outside the enumeration, for which
    // LongName finds no row and returns an empty name.
    const std::string name = LongName(Id(option));
    error = (name.empty() ? "an unknown option" : name) + " sets no value";
    return false;
}

TraceCommand ReadTraceArguments(std::span<const char* const> args) {
    const ParsedArguments parsed = ParseOptions(Options, args);
    TraceCommand command;
    bool given[OptionCount] = {};
    for (const ParsedOption& option : parsed.options) {
        const auto id = static_cast<TraceOption>(option.id);
        // Help or version ends the walk at once, so options after it are not checked. A bad value
        // before it still wins: -f x -h is refused, -h -f x prints the help.
        if (id == TraceOption::Help || id == TraceOption::Version) {
            command.request = id == TraceOption::Help ? TraceRequest::Help : TraceRequest::Version;
            return command;
        }
        if (given[option.id]) {
            command.error = LongName(option.id) + " given twice";
        }
        given[option.id] = true;
        // The error is tested first so that a repeated option is refused before its second value
        // can replace the first.
        if (!command.error.empty() ||
            !ApplyTraceOption(id, option.value, command.options, command.error)) {
            command.request = TraceRequest::Bad;
            return command;
        }
    }
    // The parser's own error outranks an unexpected operand, and the conflict check runs only when
    // there is neither.
    if (parsed.error.empty() && !parsed.operands.empty()) {
        command.error = "unexpected argument " + Quoted(parsed.operands.front());
    } else if (parsed.error.empty()) {
        command.error = StandardOutputConflict(command.options, command.options.screen == "-",
                                               command.options.gif == "-");
    } else {
        command.error = parsed.error;
    }
    command.request = command.error.empty() ? TraceRequest::Run : TraceRequest::Bad;
    return command;
}

// Returns an empty string when the options agree. The caller decides what counts as standard
// output; ReadTraceArguments passes true for the name - alone.
std::string StandardOutputConflict(const TraceOptions& options, bool screenToStandardOutput,
                                   bool gifToStandardOutput) {
    if (screenToStandardOutput && gifToStandardOutput) {
        return "--screen and --gif cannot both go to standard output";
    }
    if ((screenToStandardOutput || gifToStandardOutput) && options.everyGiven) {
        return std::string("--every: no frame is printed when ") +
               (screenToStandardOutput ? "the screen" : "the animation") +
               " goes to standard output";
    }
    return {};
}

// The limits and defaults are spelled out in this text, so a change to MaxFrames, MaxSide or a
// default has to be repeated here.
std::string_view TraceHelp() {
    return "Usage: balls-trace [-f N] [-e K] [-m WxHxC] [-s FILE.png|-] [-g FILE.gif|-]\n"
           "Replays the balls headless: the program's scene and frame step with no window and\n"
           "no pause, printing X Y DX DY of balls 1 to 10 after each frame.\n"
           "\n"
           "  -f, --frames N      frames to run, 0 to 100000000 (default 1)\n"
           "  -e, --every K       print frame 0 and every K-th frame; 0: only the last\n"
           "                      (default 1)\n"
           "  -m, --mode WxHxC    screen of W x H pixels (1 to 4096) and C colours (2 to 16)\n"
           "                      (default 640x480x16)\n"
           "  -s, --screen FILE   write the screen after the last frame as a PNG\n"
           "  -g, --gif FILE      write the run as an animated GIF: frame 0 to the last, each\n"
           "                      shown 0.58 s, looping\n"
           "  -h, --help          print this help and exit\n"
           "  -V, --version       print the version and exit\n"
           "\n"
           "A FILE of - is standard output (never a terminal); then no frame is printed, and\n"
           "--every is refused. Values may be joined (-f5, --frames=5), and long options\n"
           "shortened while they stay unique (--fr 5).\n"
           "\n"
           "Exit status: 0 done; 1 an output that cannot be written, or no memory;\n"
           "2 a bad argument.\n";
}
