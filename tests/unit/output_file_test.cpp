// The one file a tool writes: what is replaced, through which name, with which permissions,
// and what stays when the write is abandoned.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/output/output_file.h"
#include "tests/unit/support/scratch_dir.h"
#include "tests/unit/support/whole_file.h"

namespace fs = std::filesystem;

namespace {

// Drives OutputFile through Open, Write and Commit, or Finish and Place in its stead, and looks at
// the folder from outside after the steps that matter. Names lists what a reader of the folder
// would see, while OpenIn finds the new file that has no name yet, through this process's own
// descriptors. Together they show that the old content stays until the new file is put in place,
// and that nothing is left behind when it never is.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// How many files this process holds open in `folder`: the new file, unnamed while it is
// written, is one of them.
int OpenIn(const fs::path& folder) {
    // The links in /proc/self/fd give resolved paths, so the folder must be resolved too. The
    // closing slash keeps a sibling whose name merely begins the same from matching.
    const std::string prefix = fs::canonical(folder).string() + "/";
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // With an error code, a descriptor whose link cannot be read is passed over instead of
        // throwing.
        std::error_code ec;
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        count += !ec && target.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return count;
}

mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // The mask keeps the set-user-ID, set-group-ID and sticky bits beside the nine permission
    // bits, so that 04755 differs from 0755.
    return st.st_mode & 07777;
}

bool Written(OutputFile& out, const std::string& path, const std::string& text) {
    return out.Open(path) && out.Write(text.data(), text.size()) && out.Commit();
}

// The two dots and the suffix come out of the limit and the name is cut to what is left: 255 - 2 -
// 6 = 247 bytes for "abc123", 10 - 2 - 2 = 6 for "xy".
TEST(TemporaryFileName, FitsWheneverTheNameDoes) {
    EXPECT_EQ(TemporaryFileName("shot.png", 255, "abc123"), ".shot.png.abc123");
    const std::string longest(255, 'n');
    const std::string cut = TemporaryFileName(longest, 255, "abc123");
    EXPECT_EQ(cut, "." + std::string(247, 'n') + ".abc123");
    EXPECT_EQ(TemporaryFileName(std::string(248, 'n'), 255, "abc123").size(), 255u);
    EXPECT_EQ(TemporaryFileName(std::string(247, 'n'), 255, "abc123").size(), 255u);
    EXPECT_EQ(TemporaryFileName("abcdef", 10, "xy"), ".abcdef.xy");
    EXPECT_EQ(TemporaryFileName("abcdefg", 10, "xy"), ".abcdef.xy");
    // Never the half of a character: "é" is two bytes, and the cut falls between them.
    EXPECT_EQ(TemporaryFileName("abcde\xC3\xA9z", 10, "xy"), ".abcde.xy");
    // Seven bytes are free here, but the seventh would be the first half of "é", so six are kept
    // and the result is one byte under the limit.
    EXPECT_EQ(TemporaryFileName("abcdef\xC3\xA9z", 11, "xy"), ".abcdef.xy");
}

TEST(OutputFile, ANewNameAndAReplacedFile) {
    ScratchDir dir;
    const std::string path = dir.File("out.png");
    OutputFile out;
    ASSERT_TRUE(Written(out, path, "first"));
    EXPECT_EQ(ReadWholeFile(path), "first");
    EXPECT_FALSE(out.ToStandardOutput());
    for (const mode_t mode : {0600, 0640, 0604, 0755, 04755, 02755, 01755}) {
        // Set anew in each round, so the mode expected afterwards is the old file's and not one
        // the umask produced.
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(Written(out, path, "again")) << out.Error();
        EXPECT_EQ(Mode(path), mode);
    }
    EXPECT_EQ(ReadWholeFile(path), "again");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"out.png"});
}

TEST(OutputFile, AbandonedKeepsTheOldFileAndLeavesNoTemporary) {
    ScratchDir dir;
    const std::string path = dir.File("out.png");
    WriteWholeFile(path, "old");
    {
        // The inner scope is what abandons the write: out is destroyed without a Commit, and the
        // checks after it see what its destructor leaves.
        OutputFile out;
        ASSERT_TRUE(out.Open(path));
        ASSERT_TRUE(out.Write("new", 3));
        // The new file beside it, with no name while it is written.
        EXPECT_EQ(OpenIn(dir.Path()), 1);
        EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"out.png"});
    }
    EXPECT_EQ(OpenIn(dir.Path()), 0);
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"out.png"});
}

TEST(OutputFile, ALinkHasItsTargetReplacedBesideTheTarget) {
    ScratchDir dir;
    fs::create_directory(dir.Path() / "real");
    fs::create_directory(dir.Path() / "links");
    const std::string target = dir.File("real/shot.png");
    WriteWholeFile(target, "old");
    chmod(target.c_str(), 0640);
    // A relative target counts from the folder that holds the link, so this leads to
    // real/shot.png, not to a path counted from the working directory.
    fs::create_symlink("../real/shot.png", dir.Path() / "links/one");
    fs::create_symlink("one", dir.Path() / "links/two");  // a chain
    OutputFile out;
    ASSERT_TRUE(out.Open(dir.File("links/two")));
    ASSERT_TRUE(out.Write("new", 3));
    // The new file has to be in the target's folder, since a rename cannot cross file systems and
    // the link may lead to another one.
    EXPECT_EQ(OpenIn(dir.Path() / "real"), 1);
    EXPECT_EQ(Names(dir.Path() / "links"), (std::set<std::string>{"one", "two"}));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ReadWholeFile(target), "new");
    EXPECT_EQ(Mode(target), 0640u);
    EXPECT_EQ(fs::read_symlink(dir.Path() / "links/two"), "one");
    EXPECT_EQ(Names(dir.Path() / "real"), std::set<std::string>{"shot.png"});
}

TEST(OutputFile, ADanglingLinkHasItsTargetCreated) {
    ScratchDir dir;
    fs::create_symlink("made.png", dir.Path() / "link");
    OutputFile out;
    ASSERT_TRUE(Written(out, dir.File("link"), "new")) << out.Error();
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link"));
    EXPECT_EQ(ReadWholeFile(dir.File("made.png")), "new");
    // A loop is the system's own error.
    fs::create_symlink("loop2", dir.Path() / "loop1");
    fs::create_symlink("loop1", dir.Path() / "loop2");
    EXPECT_FALSE(out.Open(dir.File("loop1")));
    EXPECT_EQ(out.Error(), std::strerror(ELOOP));
}

TEST(OutputFile, AFileTheUserMayNotWriteIsRefused) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write any file";
    }
    ScratchDir dir;
    const std::string path = dir.File("locked.png");
    WriteWholeFile(path, "old");
    // The folder itself stays writable, so a rename over the file would succeed; the refusal has
    // to come from the file's own permissions.
    chmod(path.c_str(), 0444);
    OutputFile out;
    EXPECT_FALSE(out.Open(path));
    EXPECT_EQ(out.Error(), std::strerror(EACCES));
    EXPECT_EQ(ReadWholeFile(path), "old");
}

TEST(OutputFile, TheLongestNameTakesItsTemporaryFile) {
    ScratchDir dir;
    for (const size_t size : {240, 250, 255}) {
        const std::string path = dir.File(std::string(size, 'n'));
        OutputFile out;
        ASSERT_TRUE(out.Open(path)) << size << ": " << out.Error();
        ASSERT_TRUE(out.Write("x", 1));
        // Named under its temporary name as it is finished, then renamed.
        ASSERT_TRUE(out.Finish()) << out.Error();
        // Between Finish and Place the folder holds just the temporary name, and the final one
        // does not exist yet.
        EXPECT_EQ(Names(dir.Path()).size(), 1u);
        EXPECT_NE(*Names(dir.Path()).begin(), std::string(size, 'n'));
        ASSERT_TRUE(out.Place()) << out.Error();
        EXPECT_EQ(ReadWholeFile(path), "x");
        fs::remove(path);
    }
}

// A write that failed fails the file: Finish and Commit after it fail too, and the old file
// stays as it was, with nothing beside it.
TEST(OutputFile, NothingIsPutInPlaceAfterAFailedWrite) {
    ScratchDir dir;
    const std::string path = dir.File("out.png");
    WriteWholeFile(path, "old");
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default SIGXFSZ ends the process when a write passes the size limit; ignored, it lets the
    // write fail with EFBIG instead.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit goes down. A lowered hard limit could not be raised again without
    // privilege.
    const rlimit small{1024, before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(1 << 16, 'x');
    OutputFile out;
    const bool opened = out.Open(path);
    const bool wrote = opened && out.Write(big.data(), big.size());
    const bool wroteMore = opened && out.Write("x", 1);
    // Lifted before Commit, so that Commit must fail for the write that failed earlier and not for
    // the limit. The checks wait until the limit and the handler are back, because a failed ASSERT
    // returns at once and would leave them changed for later tests.
    setrlimit(RLIMIT_FSIZE, &before);
    const bool committed = opened && out.Commit();
    signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(opened) << out.Error();
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(wroteMore);
    EXPECT_FALSE(committed);
    EXPECT_EQ(out.Error(), std::strerror(EFBIG));
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"out.png"});
    EXPECT_EQ(OpenIn(dir.Path()), 0);
}

// Two names for one file are told apart from two files, by what they lead to.
TEST(OutputFile, TheSameFileByAnyName) {
    ScratchDir dir;
    WriteWholeFile(dir.File("old.png"), "old");
    fs::create_directory(dir.Path() / "sub");
    fs::create_symlink("../old.png", dir.Path() / "sub/link");
    fs::create_symlink("../new.png", dir.Path() / "sub/dangling");
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Neither the path nor the last name is enough: sub/dangling and new.png are one file that
    // does not exist yet, while sub/new.png and new.png share a name in different folders.
    const Case cases[] = {
        {"old.png", "old.png", true},      {"old.png", "sub/link", true},
        {"new.png", "new.png", true},      {"new.png", "sub/dangling", true},
        {"old.png", "new.png", false},     {"sub/new.png", "new.png", false},
        {"/dev/null", "/dev/null", false},  // a device takes any number of writers
    };
    for (const Case& c : cases) {
        const auto at = [&](const char* name) {
            return name[0] == '/' ? std::string(name) : dir.File(name);
        };
        OutputFile a;
        OutputFile b;
        ASSERT_TRUE(a.Open(at(c.a)) && b.Open(at(c.b))) << a.Error() << b.Error();
        EXPECT_EQ(a.SameFileAs(b), c.same) << c.a << " and " << c.b;
    }
    // Both files of each case were opened but never committed, so new.png must not have appeared.
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"old.png", "sub"}));
}

TEST(OutputFile, DashAndDevicesAreWrittenInPlace) {
    OutputFile out;
    ASSERT_TRUE(out.Open("-"));
    EXPECT_TRUE(out.ToStandardOutput());
    ASSERT_TRUE(out.Commit());
    ASSERT_TRUE(out.Open("/dev/null"));
    EXPECT_FALSE(out.ToStandardOutput());
    EXPECT_TRUE(out.Write("x", 1));
    EXPECT_TRUE(out.Commit());
    // Had the commit renamed a new file over the device, this would now be a regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
