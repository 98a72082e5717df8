// balls-trace's command line: values and their ranges, the outputs that go to standard output,
// and the order in which help, version and mistakes decide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/trace_options.h"

namespace {

// Turns a list of arguments, without a program name, into one TraceCommand, which carries a
// request, the options and an error text. Most tests here go through it and check one of those
// parts. The last two call ApplyTraceOption and StandardOutputConflict directly, so that setting
// one value and the rule about standard output are also checked apart from the parsing.
TraceCommand Read(const std::vector<const char*>& args) {
    return ReadTraceArguments(args);
}

TEST(TraceOptions, ValuesAndDefaults) {
    const TraceOptions defaults = Read({}).options;
    EXPECT_EQ(defaults.frames, 1u);
    EXPECT_EQ(defaults.every, 1u);
    EXPECT_FALSE(defaults.everyGiven);
    EXPECT_EQ(defaults.width, 640);
    EXPECT_EQ(defaults.height, 480);
    EXPECT_EQ(defaults.colors, 16);
    // The joined string is empty only when both names are.
    EXPECT_EQ(defaults.screen + defaults.gif, "");

    // Mixes the accepted spellings: a value attached to a short option, a shortened long name with
    // '=', and values as separate arguments. The numbers sit on their limits, and the leading zero
    // in 0640 must not mean octal, which would give 416.
    const TraceCommand full =
        Read({"-f100000000", "--ev=0", "-m", "0640x1x2", "--scr", "a.png", "-g", "b.gif"});
    // Stops here on a refusal, since the options below would then say nothing useful.
    ASSERT_EQ(full.request, TraceRequest::Run) << full.error;
    EXPECT_EQ(full.options.frames, MaxFrames);
    EXPECT_EQ(full.options.every, 0u);
    EXPECT_TRUE(full.options.everyGiven);
    EXPECT_EQ(full.options.width, 640);
    EXPECT_EQ(full.options.height, 1);
    EXPECT_EQ(full.options.colors, 2);
    EXPECT_EQ(full.options.screen, "a.png");
    EXPECT_EQ(full.options.gif, "b.gif");
    EXPECT_EQ(Read({"--gif", "-"}).options.gif, "-");

    // The upper limits themselves are accepted, and so is a count of zero frames.
    const TraceOptions largest = Read({"--mode=4096x4096x16", "--frames", "0"}).options;
    EXPECT_EQ(largest.width, MaxSide);
    EXPECT_EQ(largest.frames, 0u);
}

TEST(TraceOptions, HelpAndVersionActInOrder) {
    EXPECT_EQ(Read({"--frames", "3", "--help"}).request, TraceRequest::Help);
    EXPECT_EQ(Read({"--he"}).request, TraceRequest::Help);
    EXPECT_EQ(Read({"-V", "-h"}).request, TraceRequest::Version);
    // A stray argument does not stop the reading, so a later --version still wins. A bad value or
    // an unknown option, as below, decides at once.
    EXPECT_EQ(Read({"extra", "--version"}).request, TraceRequest::Version);
    EXPECT_EQ(Read({"--frames", "x", "--help"}).request, TraceRequest::Bad);
    EXPECT_EQ(Read({"--bogus", "--help"}).request, TraceRequest::Bad);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(TraceHelp().rfind("Usage: balls-trace ", 0), 0u);
}

TEST(TraceOptions, MistakesAreNamed) {
    struct Case {
        std::vector<const char*> args;
        // A fragment the error must contain, not the whole message.
        const char* named;
    };
    // The 20-digit number exceeds 64 bits and must still be reported as out of range, not wrapped
    // into an accepted value. A mode is split at its first two 'x', so 640x480x16x leaves '16x' as
    // the colours. Short and long spellings count as the same option, and repeating even an equal
    // value is refused.
    const Case cases[] = {
        {{"--frames", "abc"}, "--frames: 'abc' is not a number"},
        {{"-f", ""}, "--frames: '' is not a number"},
        {{"-f", " 5"}, "' 5' is not a number"},
        {{"-f", "+5"}, "'+5' is not a number"},
        {{"-f", "-1"}, "'-1' is not a number"},
        {{"-f", "12x"}, "'12x' is not a number"},
        {{"-f", "100000001"}, "--frames: '100000001' is out of range 0 to 100000000"},
        {{"-f", "99999999999999999999"}, "is out of range 0 to 100000000"},
        {{"-e", "100000001"}, "--every: '100000001' is out of range"},
        {{"-f1", "--frames=2"}, "--frames given twice"},
        {{"-s", "a", "-s", "a"}, "--screen given twice"},
        {{"-m", "640x480"}, "--mode: '640x480' is not WxHxC"},
        {{"-m", "640X480X16"}, "is not WxHxC"},
        {{"-m", "0x480x16"}, "--mode width: '0' is out of range 1 to 4096"},
        {{"-m", "x480x16"}, "--mode width: '' is not a number"},
        {{"-m", "640x4097x16"}, "--mode height: '4097' is out of range"},
        {{"-m", "640x480x1"}, "--mode colours: '1' is out of range 2 to 16"},
        {{"-m", "640x480x17"}, "--mode colours: '17' is out of range"},
        {{"-m", "640x480x16x"}, "--mode colours: '16x' is not a number"},
        {{"--screen="}, "--screen needs a file name"},
        {{"--gif", ""}, "--gif needs a file name"},
        {{"-g"}, "-g needs a value"},
        {{"--frames", "3", "extra"}, "unexpected argument 'extra'"},
        {{"--", "-f"}, "unexpected argument '-f'"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-s", "-", "-e", "2"}, "--every: no frame is printed when the screen goes"},
        {{"-e", "0", "-g", "-"}, "--every: no frame is printed when the animation goes"},
        {{"-s", "-", "-g", "-"}, "--screen and --gif cannot both go to standard output"},
    };
    for (const Case& c : cases) {
        const TraceCommand command = Read(c.args);
        EXPECT_EQ(command.request, TraceRequest::Bad) << c.named;
        EXPECT_NE(command.error.find(c.named), std::string::npos)
            << "want '" << c.named << "' in: " << command.error;
    }
}

// Each option sets its own value and nothing else; one that sets none, or that is not an
// option at all, is refused rather than taken for another.
TEST(TraceOptions, EachOptionSetsItsOwnValueOnly) {
    struct Case {
        TraceOption option;
        const char* value;
        TraceOptions want;
    };
    const TraceOptions defaults;
    // Builds an expectation from the defaults plus one change, so a side effect on another field
    // shows up as a difference.
    auto with = [&](auto change) {
        TraceOptions options = defaults;
        change(options);
        return options;
    };
    // Each value differs from its default, so an option that sets nothing fails too.
    const Case cases[] = {
        {TraceOption::Frames, "7", with([](TraceOptions& o) { o.frames = 7; })},
        {TraceOption::Every, "3", with([](TraceOptions& o) { o.every = 3, o.everyGiven = true; })},
        {TraceOption::Mode, "2x3x4",
         with([](TraceOptions& o) { o.width = 2, o.height = 3, o.colors = 4; })},
        {TraceOption::Screen, "a.png", with([](TraceOptions& o) { o.screen = "a.png"; })},
        {TraceOption::Gif, "b.gif", with([](TraceOptions& o) { o.gif = "b.gif"; })},
    };
    // Compares field by field; a field left out here could change without any test below noticing.
    auto same = [](const TraceOptions& a, const TraceOptions& b) {
        return a.frames == b.frames && a.every == b.every && a.everyGiven == b.everyGiven &&
               a.width == b.width && a.height == b.height && a.colors == b.colors &&
               a.screen == b.screen && a.gif == b.gif;
    };
    for (const Case& c : cases) {
        TraceOptions options;
        std::string error;
        EXPECT_TRUE(ApplyTraceOption(c.option, c.value, options, error)) << error;
        EXPECT_TRUE(same(options, c.want)) << c.value;
    }
    for (const auto option :
         {TraceOption::Help, TraceOption::Version, static_cast<TraceOption>(99)}) {
        TraceOptions options;
        std::string error;
        // The value would be a usable file name, so an option mistaken for Screen or Gif would
        // show in the comparison that follows.
        EXPECT_FALSE(ApplyTraceOption(option, "x.gif", options, error));
        EXPECT_TRUE(same(options, defaults));
        EXPECT_NE(error.find("sets no value"), std::string::npos) << error;
    }
}

TEST(TraceOptions, StandardOutputResolvedLaterFollowsTheSameRule) {
    TraceOptions options = Read({"-e", "3", "-s", "/dev/stdout"}).options;
    // The reader leaves /dev/stdout as an ordinary name; the conflict appears only once a flag
    // says that an output goes to standard output.
    EXPECT_EQ(StandardOutputConflict(options, false, false), "");
    EXPECT_NE(StandardOutputConflict(options, true, false), "");
    // Only everyGiven is cleared and every stays 3: what counts is that the option was given, not
    // its value.
    options.everyGiven = false;
    EXPECT_EQ(StandardOutputConflict(options, true, false), "");
    // Two outputs on standard output conflict even without --every.
    EXPECT_NE(StandardOutputConflict(options, true, true), "");
}

}  // namespace
