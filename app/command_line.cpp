/*
 * Reduces the arguments to one request for main and holds the help text. ReadCommandLine lets
 * ParseOptions split the words, then tests the result in a fixed order: options, error, operands.
 */
#include "app/command_line.h"

#include "app/options.h"

namespace {

enum Option { HelpOption, VersionOption };

constexpr OptionSpec Options[] = {
    {HelpOption, 'h', "help", false},
    {VersionOption, 'V', "version", false},
};

}  // namespace

CommandLine ReadCommandLine(std::span<const char* const> args) {
    const ParsedArguments parsed = ParseOptions(Options, args);
    // Only the first option counts, so "-V -h" asks for the version. Operands are not looked at
    // yet: "extra -V" prints the version too.
    if (!parsed.options.empty()) {
        return {parsed.options.front().id == HelpOption ? Request::Help : Request::Version, {}};
    }
    // Reached only when no option came before the error. It outranks operands: "extra --bad"
    // reports the unknown option, not "extra".
    if (!parsed.error.empty()) {
        return {Request::Bad, parsed.error};
    }
    if (!parsed.operands.empty()) {
        return {Request::Bad, "unexpected argument " + Quoted(parsed.operands.front())};
    }
    return {Request::Run, {}};
}

// The pause, the number of balls and status 1 are written out by hand, so a change to
// FrameDelayMs, BallCount or GraphicsFailureStatus must be repeated here.
std::string_view HelpText() {
    return "Usage: balls [--help] [--version]\n"
           "Ten coloured ball outlines move inside a white frame, rebounding from it and\n"
           "from each other, one step every 580 ms, until a key is pressed.\n"
           "\n"
           "  -h, --help     print this help and exit\n"
           "  -V, --version  print the version and exit\n"
           "Long options may be shortened while they stay unique (--he). Any other argument\n"
           "is refused with status 2, and nothing opens.\n"
           "\n"
           "Keys: any key ends the run at the end of the frame; Alt+Enter toggles full\n"
           "screen; Ctrl+Pause in the window, or Ctrl+C in the terminal, breaks off.\n"
           "\n"
           "Files, in the current directory: EGAVGA.DRV, the device-driver file, is read;\n"
           "log.txt is created empty. The installed balls command runs the program in\n"
           "${XDG_STATE_HOME:-$HOME/.local/state}/balls.\n"
           "\n"
           "Exit status: 0 a normal end; 1 the graphics screen could not be opened;\n"
           "2 an argument that is not one of the above;\n"
           "3, 4, 5, 150, 152, 160 or 162 log.txt could not be created or closed;\n"
           "255 after a break.\n";
}
