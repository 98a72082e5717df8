// The run's folder on the web page: the system's file calls as the program's file code makes
// them, answered from memory.
#include "platform/web/page_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

using namespace std::string_literals;

// The characters alone, with no terminating zero. A std::string passed in keeps its embedded
// zeros, because the view carries the length.
std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// PutFile is told the size first and hands back the room for the contents, which the copy then
// fills. Text and room have the same length, and an empty text copies nothing.
void Put(PageFolder& folder, std::string_view name, std::string_view text) {
    const auto bytes = folder.PutFile(name, text.size());
    std::copy(text.begin(), text.end(), bytes.begin());
}

TEST(PageFolder, OpenAnswersByWhatStandsUnderTheName) {
    struct Case {
        const char* path;
        int flags;
        int result;  // a descriptor (>= 3) or a negated errno
    };
    // Neither O_TRUNC nor O_EXCL is among these, so opening for writing neither empties a file nor
    // objects to one that exists.
    const int write = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    const Case cases[] = {
        {"EGAVGA.DRV", O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 3},
        {"./EGAVGA.DRV", O_RDONLY, 3},
        {"/EGAVGA.DRV", O_RDONLY, 3},
        {"missing", O_RDONLY, -ENOENT},
        {"new.txt", write, 3},
        {"folder", O_RDONLY, 3},
        {"folder", write, -EISDIR},
        {"folder", O_RDWR, -EISDIR},
        {"EGAVGA.DRV", O_RDONLY | O_DIRECTORY, -ENOTDIR},
        {"EGAVGA.DRV", O_WRONLY | O_CREAT | O_EXCL, -EEXIST},
        // Nothing but the current folder is there.
        {"folder/inside", write, -ENOENT},
        {"../EGAVGA.DRV", O_RDONLY, -ENOENT},
        {"", O_RDONLY, -ENOENT},
        {".", O_RDONLY, -ENOENT},
    };
    for (const Case& c : cases) {
        // A new folder for each case: an open that succeeds then gets the first descriptor, 3, and
        // a file created by one case cannot be found by the next.
        PageFolder folder;
        Put(folder, "EGAVGA.DRV", "driver");
        folder.PutFolder("folder");
        EXPECT_EQ(folder.Open(c.path, c.flags), c.result) << c.path << " " << c.flags;
    }
}

TEST(PageFolder, TheDriverFileIsReadAsTheLoaderReadsIt) {
    PageFolder folder;
    Put(folder, "EGAVGA.DRV", "0123456789");
    const int fd = folder.Open("EGAVGA.DRV", O_RDONLY | O_NONBLOCK);
    PageFolder::Status status;
    ASSERT_EQ(folder.Stat(fd, status), 0);
    EXPECT_FALSE(status.folder);
    EXPECT_EQ(status.size, 10);
    // One byte more than the size is asked for, then the end.
    std::vector<uint8_t> bytes(11);
    // Each read moves the position by what it returned: 4 of the 10 bytes, then the 6 that are
    // left although 7 are asked for, then 0, which is the end and not an error.
    EXPECT_EQ(folder.Read(fd, {bytes.data(), 4}), 4);
    EXPECT_EQ(folder.Read(fd, {bytes.data() + 4, 7}), 6);
    EXPECT_EQ(folder.Read(fd, {bytes.data() + 10, 1}), 0);
    bytes.resize(10);
    EXPECT_EQ(bytes, Bytes("0123456789"));
    // The descriptor is open, but only for reading, so the write fails just as it would on a
    // closed one.
    EXPECT_EQ(folder.Write(fd, Bytes("x")), -EBADF);
    EXPECT_EQ(folder.Close(fd), 0);
    EXPECT_EQ(folder.Close(fd), -EBADF);
    EXPECT_EQ(folder.Read(fd, bytes), -EBADF);
}

TEST(PageFolder, TheLogFileIsCreatedTruncatedAndClosedAsRewriteDoes) {
    PageFolder folder;
    Put(folder, "log.txt", "an old log");
    const int fd = folder.Open("log.txt", O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK);
    ASSERT_GE(fd, PageFolder::FirstDescriptor);
    EXPECT_EQ(folder.OpenCount("log.txt"), 1);
    // Not truncated by the open: only once fstat has shown a regular file.
    EXPECT_EQ(folder.Find("log.txt")->bytes.size(), 10u);
    EXPECT_EQ(folder.Truncate(fd, 0), 0);
    EXPECT_TRUE(folder.Find("log.txt")->bytes.empty());
    const int flags = folder.GetFlags(fd);
    // The access mode is a field of values, not a set of single bits, so it is masked with
    // O_ACCMODE and compared whole.
    EXPECT_EQ(flags & O_ACCMODE, O_WRONLY);
    EXPECT_NE(flags & O_NONBLOCK, 0);
    // Clearing O_NONBLOCK must leave the access mode as the open set it.
    ASSERT_EQ(folder.SetFlags(fd, flags & ~O_NONBLOCK), 0);
    EXPECT_EQ(folder.GetFlags(fd) & O_NONBLOCK, 0);
    EXPECT_EQ(folder.GetFlags(fd) & O_ACCMODE, O_WRONLY);
    EXPECT_EQ(folder.Close(fd), 0);
    EXPECT_EQ(folder.OpenCount("log.txt"), 0);
    // A read-only descriptor may not truncate.
    const int reader = folder.Open("log.txt", O_RDONLY);
    EXPECT_EQ(folder.Truncate(reader, 0), -EINVAL);
}

TEST(PageFolder, WritesGoWhereTheDescriptorStandsAndGrowTheFile) {
    PageFolder folder;
    const int fd = folder.Open("out", O_RDWR | O_CREAT);
    EXPECT_EQ(folder.Write(fd, Bytes("abcdef")), 6);
    EXPECT_EQ(folder.Seek(fd, 2, SEEK_SET), 2);
    EXPECT_EQ(folder.Write(fd, Bytes("XY")), 2);
    // The file holds 6 bytes, so one past its end is 7. The write there leaves byte 6 as a zero
    // and makes the file 8 bytes long.
    EXPECT_EQ(folder.Seek(fd, 1, SEEK_END), 7);
    EXPECT_EQ(folder.Write(fd, Bytes("!")), 1);
    EXPECT_EQ(folder.Find("out")->bytes, Bytes("abXYef\0!"s));
    // The position is 8 after the last write, and 8 - 9 would fall before the start of the file.
    EXPECT_EQ(folder.Seek(fd, -9, SEEK_CUR), -EINVAL);
    EXPECT_EQ(folder.Seek(fd, 0, 7), -EINVAL);
    // The new descriptor has done no seek, yet its byte lands at the end: O_APPEND decides the
    // place, and the size becomes 9.
    const int appender = folder.Open("out", O_WRONLY | O_APPEND);
    EXPECT_EQ(folder.Write(appender, Bytes("+")), 1);
    EXPECT_EQ(folder.Find("out")->bytes.back(), '+');
    PageFolder::Status status;
    EXPECT_EQ(folder.StatPath("./out", status), 0);
    EXPECT_EQ(status.size, 9);
    EXPECT_EQ(folder.StatPath("none", status), -ENOENT);
}

TEST(PageFolder, DescriptorsAreReusedAndLimited) {
    PageFolder folder;
    Put(folder, "f", "");
    std::vector<int> open;
    // Opening the same file again gives a separate descriptor each time, numbered upwards without
    // gaps until all MaxOpen are taken.
    for (int k = 0; k < PageFolder::MaxOpen; ++k) {
        open.push_back(folder.Open("f", O_RDONLY));
        EXPECT_EQ(open.back(), PageFolder::FirstDescriptor + k);
    }
    EXPECT_EQ(folder.Open("f", O_RDONLY), -EMFILE);
    // With the table full, the closed descriptor is the only free one, so the next open must
    // return that number.
    EXPECT_EQ(folder.Close(open[2]), 0);
    EXPECT_EQ(folder.Open("f", O_RDONLY), open[2]);
    // Descriptors run from FirstDescriptor to FirstDescriptor + MaxOpen - 1; the two checks take a
    // number below that range and the first one above it.
    EXPECT_EQ(folder.Close(0), -EBADF);
    EXPECT_EQ(folder.GetFlags(PageFolder::FirstDescriptor + PageFolder::MaxOpen), -EBADF);
}

TEST(PageFolder, AFolderIsNotReadAsAFile) {
    PageFolder folder;
    folder.PutFolder("log.txt");
    // Opening a folder for reading succeeds. Only Stat tells it from a file, and a read through
    // the descriptor fails.
    const int fd = folder.Open("log.txt", O_RDONLY);
    PageFolder::Status status;
    ASSERT_EQ(folder.Stat(fd, status), 0);
    EXPECT_TRUE(status.folder);
    std::vector<uint8_t> bytes(4);
    EXPECT_EQ(folder.Read(fd, bytes), -EISDIR);
    // A file put under its name takes its place.
    Put(folder, "log.txt", "text");
    EXPECT_FALSE(folder.Find("log.txt")->folder);
}

}  // namespace
