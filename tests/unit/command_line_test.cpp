// What balls's command line asks for: --help and --version answer (the first one wins, long
// names shortened while unique), nothing or a lone "--" runs the demonstration, and anything
// else is refused, naming the argument.
#include <gtest/gtest.h>

#include <vector>

#include "app/command_line.h"

namespace {

TEST(CommandLine, RequestsInOrder) {
    struct Case {
        std::vector<const char*> args;
        Request want;
        const char* named;  // in the error, for Bad
    };
    const Case cases[] = {
        {{}, Request::Run, ""},
        {{"--"}, Request::Run, ""},
        {{"--help"}, Request::Help, ""},
        {{"-h"}, Request::Help, ""},
        {{"--he"}, Request::Help, ""},
        {{"--version"}, Request::Version, ""},
        {{"-V"}, Request::Version, ""},
        {{"--v"}, Request::Version, ""},
        {{"--version", "--help"}, Request::Version, ""},
        {{"-hV"}, Request::Help, ""},
        {{"--version", "extra"}, Request::Version, ""},
        {{"--help", "--bogus"}, Request::Help, ""},
        {{"--bogus", "--help"}, Request::Bad, "--bogus"},
        {{"--help=yes"}, Request::Bad, "--help"},
        {{"-v"}, Request::Bad, "-v"},
        {{"-"}, Request::Bad, "'-'"},
        {{""}, Request::Bad, "''"},
        {{"anything"}, Request::Bad, "anything"},
        {{"--", "--help"}, Request::Bad, "--help"},
        {{"--", "--"}, Request::Bad, "--"},
        {{"--frames", "3"}, Request::Bad, "--frames"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* a : c.args) {
            shown += std::string(" '") + a + "'";
        }
        const CommandLine line = ReadCommandLine(c.args);
        EXPECT_EQ(line.request, c.want) << shown;
        EXPECT_NE(line.error.find(c.named), std::string::npos) << shown << ": " << line.error;
        EXPECT_EQ(line.error.empty(), c.want != Request::Bad) << shown;
    }
}

TEST(CommandLine, HelpTextEndsInALineEnd) {
    EXPECT_EQ(HelpText().rfind("Usage: balls ", 0), 0u);
    EXPECT_EQ(HelpText().back(), '\n');
}

}  // namespace
