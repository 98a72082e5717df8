// What the command line asks for: --help and --version answer, the first one wins, "--" ends
// the options, anything else runs the demonstration.
#include <gtest/gtest.h>

#include <vector>

#include "app/command_line.h"

namespace {

TEST(CommandLine, RequestsInOrder) {
    struct Case {
        std::vector<const char*> args;
        Request want;
    };
    const Case cases[] = {
        {{}, Request::Run},
        {{"--help"}, Request::Help},
        {{"-h"}, Request::Help},
        {{"--version"}, Request::Version},
        {{"-V"}, Request::Version},
        {{"--version", "--help"}, Request::Version},
        {{"--help", "--version"}, Request::Help},
        {{"anything", "-x", "--help"}, Request::Help},
        {{"--", "--help"}, Request::Run},
        {{"-hV"}, Request::Run},
        {{"--help=yes"}, Request::Run},
        {{"--he"}, Request::Run},
        {{"-v"}, Request::Run},
        {{""}, Request::Run},
        {{"--frames", "3"}, Request::Run},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* a : c.args) {
            shown += std::string(" '") + a + "'";
        }
        EXPECT_EQ(ReadCommandLine(c.args), c.want) << shown;
    }
}

TEST(CommandLine, TextsEndInALineEnd) {
    EXPECT_EQ(HelpText().back(), '\n');
    EXPECT_EQ(VersionText().rfind("balls ", 0), 0u);
    EXPECT_EQ(VersionText().back(), '\n');
}

}  // namespace
