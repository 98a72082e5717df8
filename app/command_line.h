#pragma once
// The command line. The demonstration itself takes no arguments; main asks ReadCommandLine
// first, before the console or the screen start, so that --help and --version only print.
#include <span>
#include <string>
#include <string_view>

enum class Request { Run, Help, Version };

// The arguments after the program name. The first of "-h"/"--help" or "-V"/"--version" that
// comes before a "--" decides; every other argument is ignored, and so is everything after
// "--".
Request ReadCommandLine(std::span<const char* const> args);

// The texts for standard output, each ending in a line end.
std::string_view HelpText();
std::string VersionText();
