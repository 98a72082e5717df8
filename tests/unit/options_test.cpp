// The GNU-style option parser: every spelling of an option, where options end, and one
// message naming the argument for each kind of mistake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace {

// Each test runs ParseOptions over a small option table and flattens the result, through Shown,
// into one string that can be compared whole. The string keeps options, operands and error in
// separate places, so a test sees what was parsed before a mistake as well as the mistake itself.
// The last test checks the line printed for a usage error.
enum { Frames, Format, Free, Help, Quiet };

// Two long names that share the prefix "f" and "fr", one option without a short name, and two
// flags to bundle.
constexpr OptionSpec Specs[] = {
    {Frames, 'f', "frames", true}, {Format, 'F', "format", true}, {Free, 0, "free", true},
    {Help, 'h', "help", false},    {Quiet, 'q', "quiet", false},
};

// The result in one line: "name=value ... | operands | error".
std::string Shown(const std::vector<const char*>& args) {
    const ParsedArguments parsed = ParseOptions(Specs, args);
    std::string shown;
    for (const ParsedOption& option : parsed.options) {
        shown += option.name;
        // The id serves as an index here, so the enumerators must stay in the same order as the
        // rows of Specs.
        if (Specs[option.id].takesValue) {
            shown += "=" + std::string(option.value);
        }
        shown += " ";
    }
    shown += "|";
    for (const std::string_view operand : parsed.operands) {
        shown += " " + std::string(operand);
    }
    // The error part is added only when there is one, and what was parsed before it stays in
    // front: {"-qx", "-h"} gives "-q | | unknown option '-x'".
    return parsed.error.empty() ? shown : shown + " | " + parsed.error;
}

TEST(Options, EverySpellingOfAValue) {
    const std::vector<std::vector<const char*>> spellings = {
        {"-f", "5"},    {"-f5"},      {"--frames", "5"}, {"--frames=5"},
        {"--fra", "5"}, {"--fram=5"}, {"-qf5"},          {"-q", "--frames", "5"},
    };
    for (const auto& args : spellings) {
        const std::string shown = Shown(args);
        // The spellings differ in the name shown, -f or --frames, and in a leading -q, so only the
        // value is matched.
        EXPECT_NE(shown.find("=5 |"), std::string::npos) << shown;
        // A separator followed by a space appears only when an operand or an error follows, so its
        // absence proves that "5" was taken as the value and nothing failed.
        EXPECT_EQ(shown.find(" | "), std::string::npos) << shown;
    }
}

TEST(Options, ResultsInOrder) {
    struct Case {
        std::vector<const char*> args;
        std::string want;
    };
    // A value is taken as it stands, even "-" or "--help", and only the first "=" splits it off.
    // Operands may stand between options. The first "--" ends the options and is dropped; a second
    // one is an operand.
    const Case cases[] = {
        {{}, "|"},
        {{"-f", "-"}, "-f=- |"},
        {{"-f", "--help"}, "-f=--help |"},
        {{"--frames="}, "--frames= |"},
        {{"--frames=a=b"}, "--frames=a=b |"},
        {{"-hq"}, "-h -q |"},
        {{"-hqf", "7"}, "-h -q -f=7 |"},
        {{"--he", "--q"}, "--help --quiet |"},
        {{"--free", "1", "--fo", "png"}, "--free=1 --format=png |"},
        {{"a", "-q", "b"}, "-q | a b"},
        {{"-", "-q"}, "-q | -"},
        {{"-q", "--", "-h", "--", "x"}, "-q | -h -- x"},
        {{""}, "| "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shown(c.args), c.want);
    }
}

TEST(Options, EachMistakeIsNamedAndStopsTheParse) {
    struct Case {
        std::vector<const char*> args;
        std::string want;
    };
    // An unknown or ambiguous option is quoted as typed, while a value mistake gives the full
    // name, so "--fram" is reported as --frames. Candidates for an ambiguous prefix are listed in
    // table order. Parsing stops at once: after "--bogus" the -q is not read.
    const Case cases[] = {
        {{"--bogus"}, "| | unknown option '--bogus'"},
        {{"--bogus=3"}, "| | unknown option '--bogus=3'"},
        {{"-x"}, "| | unknown option '-x'"},
        {{"-qx", "-h"}, "-q | | unknown option '-x'"},
        {{"--f", "1"}, "| | ambiguous option '--f' (--frames, --format, --free)"},
        {{"--fr=1"}, "| | ambiguous option '--fr=1' (--frames, --free)"},
        {{"--frames"}, "| | --frames needs a value"},
        {{"--fram"}, "| | --frames needs a value"},
        {{"-q", "-f"}, "-q | | -f needs a value"},
        {{"--help=1"}, "| | --help takes no value"},
        {{"--he=1"}, "| | --help takes no value"},
        {{"--="}, "| | unknown option '--='"},
        {{"-h", "--bogus", "-q"}, "-h | | unknown option '--bogus'"},
        {{"a", "--bogus", "b"}, "| a | unknown option '--bogus'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shown(c.args), c.want);
    }
}

TEST(Options, UsageErrorIsOneLinePointingToHelp) {
    EXPECT_EQ(UsageErrorLine("balls", "unknown option '-x'"),
              "balls: unknown option '-x'; try 'balls --help'\n");
}

}  // namespace
