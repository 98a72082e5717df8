// WAYLAND_SOCKET names a connection only by a plain number past the standard streams, of an
// open Unix stream socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/wayland/wayland_socket.h"

namespace {

// Opens real descriptors of several kinds and passes their numbers, as text, to
// WaylandSocketDescriptor, which must hand back the Unix stream socket's number and answer -1 for
// the rest. The numbers are known only at run time, so the table of refusals is built from them.
// They stay valid only while the struct lives, since its destructor closes them.
struct Descriptors {
    int unixStream[2] = {-1, -1};
    int unixDatagram[2] = {-1, -1};
    int pipeEnds[2] = {-1, -1};
    int inet = -1;
    int file = -1;
    Descriptors() {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, unixStream), 0);
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, unixDatagram), 0);
        EXPECT_EQ(pipe(pipeEnds), 0);
        inet = socket(AF_INET, SOCK_STREAM, 0);
        file = open("/dev/null", O_RDONLY);
    }
    ~Descriptors() {
        for (const int fd : {unixStream[0], unixStream[1], unixDatagram[0], unixDatagram[1],
                             pipeEnds[0], pipeEnds[1], inet, file}) {
            close(fd);
        }
    }
};

TEST(WaylandSocket, OnlyAUnixStreamSocketPastTheStandardStreamsIsAConnection) {
    const Descriptors d;
    // Duplicating and closing at once gives a number known to be closed. Nothing may open a
    // descriptor between here and the checks, or the system could hand that number out again.
    const int closed = dup(d.file);
    close(closed);
    const std::string stream = std::to_string(d.unixStream[0]);
    EXPECT_EQ(WaylandSocketDescriptor(stream.c_str()), d.unixStream[0]);
    // The sign, space and letter cases are built around the number just accepted, so only the
    // added character can get them refused.
    const struct {
        const char* what;
        std::string value;
    } refused[] = {
        {"standard input", "0"},
        {"standard output", "1"},
        {"standard error", "2"},
        {"a datagram socket", std::to_string(d.unixDatagram[0])},
        {"a network socket", std::to_string(d.inet)},
        {"a pipe", std::to_string(d.pipeEnds[0])},
        {"a file", std::to_string(d.file)},
        {"a closed descriptor", std::to_string(closed)},
        {"empty", ""},
        {"a sign", "+" + stream},
        {"a space", " " + stream},
        {"a trailing letter", stream + "x"},
        {"past any descriptor", "99999999999999999999" + stream},
        {"negative", "-1"},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(WaylandSocketDescriptor(r.value.c_str()), -1) << r.what;
    }
    EXPECT_EQ(WaylandSocketDescriptor(nullptr), -1);
}

}  // namespace
