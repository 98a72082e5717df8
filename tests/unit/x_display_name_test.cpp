// The X display name check that stands before the display library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/x_display_name.h"

namespace {

// Runs two lists of strings through IsXDisplayName, one that must be accepted whole and one that
// must be refused whole. The forms accepted here are an optional protocol and slash, an optional
// host or socket path, a colon, a display number and an optional screen number. The refusals
// mostly break one part of that form at a time, and a failure prints the name concerned.
TEST(XDisplayName, TakesEveryFormTheLibraryConnectsTo) {
    const std::vector<std::string> names = {":0",
                                            ":0.0",
                                            ":120.3",
                                            ":65535.65535",
                                            "localhost:10.0",
                                            "unix:0",
                                            "127.0.0.1:1",
                                            "host-1.example.org:0",
                                            "[::1]:0",
                                            "tcp/localhost:0",
                                            "unix/:1",
                                            "/tmp/launch-x/org.x:0",
                                            "my_box:2"};
    for (const std::string& name : names) {
        EXPECT_TRUE(IsXDisplayName(name)) << name;
    }
}

// Display and screen both end at 65535, which the first test accepts and 65536 here overruns. The
// screens 2147483648 and 4294967295 are 2^31 and 2^32 - 1, which would turn negative if squeezed
// into a signed 32-bit number. An empty host is fine after "unix/" but not after a bare slash.
TEST(XDisplayName, RefusesNumbersOutOfRangeSignsAndStrayText) {
    const std::vector<std::string> names = {"",
                                            ":",
                                            "0",
                                            ":120.2147483648",
                                            ":120.-1",
                                            ":120.4294967295",
                                            ":65536",
                                            ":0.65536",
                                            ":+1",
                                            ": 1",
                                            ":1.",
                                            ":.1",
                                            ":1.2.3",
                                            ":1x",
                                            "nonsense::::",
                                            "host::0",
                                            "a b:0",
                                            "-host:0",
                                            "host..x:0",
                                            "[::1:0",
                                            "[]:0",
                                            "[zz]:0",
                                            "/nowhere",
                                            "bad proto/:0",
                                            "/:0",
                                            ":" + std::string(300, '1')};
    // The list includes the empty string, for which the printed name is blank.
    for (const std::string& name : names) {
        EXPECT_FALSE(IsXDisplayName(name)) << name;
    }
}

}  // namespace
