#pragma once
// The command line. The demonstration itself takes no arguments; main asks ReadCommandLine
// first, before the console or the screen start, so that --help and --version only print and
// a wrong argument opens nothing.
#include <span>
#include <string>
#include <string_view>

enum class Request { Run, Help, Version, Bad };

struct CommandLine {
    Request request;
    std::string error;  // for Bad: what is wrong, naming the argument
};

// The arguments after the program name, read as options (app/options.h: long names may be
// shortened while they stay unique). The first of -h/--help or -V/--version decides; any
// other option, an operand, or an error before them makes the line Bad. Nothing at all, or a
// lone "--", runs the demonstration.
CommandLine ReadCommandLine(std::span<const char* const> args);

// The help text for standard output, ending in a line end.
std::string_view HelpText();
