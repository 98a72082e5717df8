#pragma once
// Command-line options in the GNU style, for balls and its tools. Pure: the caller hands over
// its table of options and its arguments (without the program name), then reads back the
// options in the order they came, the operands, and the first thing that was wrong.
//
//   -f 5   -f5   -hf5      short options, bundled; a value is the rest of the word or the next
//   --frames 5   --frames=5   --fr 5   long options, shortened while the prefix stays unique
//   --                     ends the options: every later argument is an operand
//   -                      an operand, as is any argument not starting with '-'
//
// A value is taken as it is, even when it starts with '-' ("-s -" gives -s the value "-").
// Operands may come before, between or after options. Parsing stops at the first error, so
// that a caller which acts on options in order (--help printing at once) sees those before it,
// as a user reading the line left to right would expect.
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct OptionSpec {
    int id;                     // the caller's own name for the option
    char shortName;             // 0 when it has none
    std::string_view longName;  // without "--"; empty when it has none
    bool takesValue;
};

struct ParsedOption {
    int id;
    std::string_view value;  // empty for an option without a value
    std::string name;        // as the user should read it in a message: "--frames" or "-f"
};

struct ParsedArguments {
    std::vector<ParsedOption> options;       // in the order given, up to the first error
    std::vector<std::string_view> operands;  // the arguments that are not options
    std::string error;  // what is wrong, naming the argument; empty when nothing is
};

// The arguments must outlive the result: values and operands point into them.
ParsedArguments ParseOptions(std::span<const OptionSpec> specs, std::span<const char* const> args);

// 'TEXT': how a message names an argument or a value, quotes included.
std::string Quoted(std::string_view text);

// The one line every command prints on standard error for a usage error, line end included:
// "PROGRAM: WHAT; try 'PROGRAM --help'". The command then ends with status 2.
std::string UsageErrorLine(std::string_view program, std::string_view what);
