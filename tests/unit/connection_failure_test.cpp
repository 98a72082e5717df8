// A lost Wayland connection by its cause: only a hang-up or a broken connection is "gone".
#include <errno.h>
#include <gtest/gtest.h>

#include "platform/wayland/connection_failure.h"

namespace {

TEST(ConnectionFailure, OnlyAHangUpOrABrokenConnectionIsGone) {
    const struct {
        int error;
        ConnectionFailure want;
    } cases[] = {
        {EPIPE, ConnectionFailure::Gone},           {ECONNRESET, ConnectionFailure::Gone},
        {ENOTCONN, ConnectionFailure::Gone},        {EPROTO, ConnectionFailure::Protocol},
        {EMFILE, ConnectionFailure::NoDescriptors}, {ENFILE, ConnectionFailure::NoDescriptors},
        {ENOMEM, ConnectionFailure::Other},         {EINVAL, ConnectionFailure::Other},
        {EOVERFLOW, ConnectionFailure::Other},      {0, ConnectionFailure::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyFailure(c.error), c.want) << c.error;
    }
}

// The gone and protocol lines of known objects are the end-to-end tests'; these the
// compositors there never give.
TEST(ConnectionFailure, ALineSaysWhatFailedWhereTheCompositorCannotTell) {
    EXPECT_EQ(FailureLine(ConnectionFailure::Protocol, "w", "", 7, EPROTO),
              "balls: the Wayland display w ended the connection with error 7 of an unknown "
              "object");
    EXPECT_EQ(FailureLine(ConnectionFailure::Other, "wayland-1", "", 0, ENOMEM),
              "balls: the connection to the Wayland display wayland-1 failed: Cannot allocate "
              "memory");
}

}  // namespace
