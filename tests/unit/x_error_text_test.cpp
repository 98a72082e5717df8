// The report of an X error the program did not expect, line by line.
#include <gtest/gtest.h>

#include "platform/x11/x_error_text.h"

namespace {

// Builds whole reports with XErrorLines and compares them as single strings, so a missing line, a
// changed order or a lost final newline fails. The second test checks the core name tables that
// such reports draw on when the caller supplies no name.
TEST(XErrorText, ReportsTheErrorTheRequestAndWhatItNamed) {
    // The numbers in each report are the error code, major opcode, minor opcode, resource or
    // value, and serial. The minor opcode is printed for requests 130 and 140 but not for the core
    // requests 72 and 12. The fourth number appears as a resource for BadWindow, as a value for
    // BadValue (40000 is 0x9c40), and not at all for errors 128 and 200.
    const struct {
        const char* what;
        XErrorReport error;
        const char* errorName;
        const char* extension;
        const char* lines;
    } cases[] = {
        {"a put into a window that is gone",
         {3, 72, 0, 0x200002, 275},
         "",
         "",
         "X Error of failed request:  BadWindow (invalid Window parameter)\n"
         "  Major opcode of failed request:  72 (X_PutImage)\n"
         "  Resource id in failed request:  0x200002\n"
         "  Serial number of failed request:  275\n"},
        {"an extension's request and error",
         {128, 130, 3, 0x400001, 12},
         "BadShmSeg (invalid shared segment parameter)",
         "MIT-SHM",
         "X Error of failed request:  BadShmSeg (invalid shared segment parameter)\n"
         "  Major opcode of failed request:  130 (MIT-SHM)\n"
         "  Minor opcode of failed request:  3\n"
         "  Serial number of failed request:  12\n"},
        {"a value out of range",
         {2, 12, 0, 40000, 7},
         "",
         "",
         "X Error of failed request:  BadValue (integer parameter out of range for operation)\n"
         "  Major opcode of failed request:  12 (X_ConfigureWindow)\n"
         "  Value in failed request:  0x9c40\n"
         "  Serial number of failed request:  7\n"},
        {"an error and a request nobody named",
         {200, 140, 1, 0, 9},
         "",
         "",
         "X Error of failed request:  200\n"
         "  Major opcode of failed request:  140 ()\n"
         "  Minor opcode of failed request:  1\n"
         "  Serial number of failed request:  9\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XErrorLines(c.error, c.errorName, c.extension), c.lines) << c.what;
    }
}

// Checks both sides of each table's edges: requests run to 119, then 127 stands alone after a gap,
// and errors run from 1 to 17. Numbers outside give an empty name. The "X_" seen in the reports is
// not part of the request's name here.
TEST(XErrorText, CoreNamesFollowTheProtocolsNumbers) {
    EXPECT_EQ(CoreRequestName(1), "CreateWindow");
    EXPECT_EQ(CoreRequestName(72), "PutImage");
    EXPECT_EQ(CoreRequestName(119), "GetModifierMapping");
    EXPECT_EQ(CoreRequestName(127), "NoOperation");
    EXPECT_EQ(CoreRequestName(0), "");
    EXPECT_EQ(CoreRequestName(120), "");
    EXPECT_EQ(CoreErrorName(1), "BadRequest (invalid request code or no such operation)");
    EXPECT_EQ(CoreErrorName(17), "BadImplementation (server does not implement operation)");
    EXPECT_EQ(CoreErrorName(18), "");
}

}  // namespace
