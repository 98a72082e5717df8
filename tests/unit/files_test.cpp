// File services against a real file system in a scratch directory, and the I/O error stop in
// a child process.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/console/terminal_restore.h"
#include "platform/files/files.h"
#include "tests/unit/support/scratch_dir.h"
#include "tests/unit/support/whole_file.h"

namespace fs = std::filesystem;

namespace {

// Several errno values share one code: a missing name, a file used as a directory and an overlong
// name all give 3, and the two descriptor limits both give 4. A change of mapping must change its
// row here.
TEST(IoCodeFromErrno, MapsEachErrnoOntoItsCode) {
    const struct {
        int err;
        uint16_t code;
    } cases[] = {
        {ENOENT, 3},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},   {ENFILE, 4},
        {EACCES, 5},  {EPERM, 5},   {EISDIR, 5},       {ELOOP, 5},    {ETXTBSY, 5},
        {EROFS, 150}, {ENXIO, 152}, {ENODEV, 152},     {ENOSPC, 160}, {EDQUOT, 160},
        {EIO, 162},   {EBADF, 162}, {EINVAL, 162},     {EFBIG, 162},  {EINTR, 162},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IoCodeFromErrno(c.err), c.code) << "errno " << c.err;
    }
}

// The location is one 32-bit number printed as two 16-bit halves, so 0x000A00F0 becomes 000A
// before the colon and 00F0 after it. Both halves keep their leading zeros, and the CR LF belongs
// to the returned text.
TEST(FormatRunError, ThreeDigitCodeAndLocationInUpperCaseHexHalves) {
    const struct {
        uint16_t code;
        uint32_t location;
        const char* report;
    } cases[] = {
        {5, 0x00001234u, "Runtime error 005 at 0000:1234.\r\n"},
        {3, 0x0001ABCDu, "Runtime error 003 at 0001:ABCD.\r\n"},
        {150, 0x000A00F0u, "Runtime error 150 at 000A:00F0.\r\n"},
        {162, 0xFFFFFFFFu, "Runtime error 162 at FFFF:FFFF.\r\n"},
        {0, 0, "Runtime error 000 at 0000:0000.\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatRunError(c.code, c.location), c.report);
    }
}

// A fresh directory per test; the umask is restored afterwards.
class FilesTest : public testing::Test {
  protected:
    // umask returns the mask it replaces, which is what TearDown puts back. The mask belongs to
    // the whole process, so one left behind would change the modes of files that later tests
    // create.
    void SetUp() override { savedUmask_ = umask(022); }
    void TearDown() override { umask(savedUmask_); }

    std::string Path(const std::string& name) const { return dir_.File(name); }

    ScratchDir dir_;
    mode_t savedUmask_ = 0;
};

TEST_F(FilesTest, RewriteTruncatesAnExistingFileAndOpensItWriteOnly) {
    const std::string path = Path("log.txt");
    WriteWholeFile(path, "old content");
    TextFile file;
    Assign(file, path);

    ASSERT_EQ(Rewrite(file), IoOk);
    ASSERT_GE(file.fd, 0);
    // The size is read while the file is still open, so the old eleven bytes must be gone after
    // Rewrite itself, not only after Close.
    EXPECT_EQ(fs::file_size(path), 0u);
    // F_GETFL returns the access mode together with the status flags. The mode is a small number
    // and not a single bit, so it is masked out and compared whole.
    EXPECT_EQ(fcntl(file.fd, F_GETFL) & O_ACCMODE, O_WRONLY);
    EXPECT_EQ(fcntl(file.fd, F_GETFL) & O_NONBLOCK, 0) << "writes block as usual";
    // Close-on-exec belongs to the descriptor, hence F_GETFD instead of F_GETFL. With it set, a
    // program started by exec does not inherit the file.
    EXPECT_TRUE(fcntl(file.fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(Close(file), IoOk);
    EXPECT_EQ(file.fd, -1);
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(FilesTest, RewriteCreatesANewFileWithTheUmaskApplied) {
    // Each mask gets its own name, because an existing file would keep its old mode when
    // truncated. to_string writes decimal, so the files are new-0, new-18 and new-23.
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}}) {
        const std::string path = Path("new-" + std::to_string(mask));
        umask(mask);
        TextFile file;
        Assign(file, path);
        ASSERT_EQ(Rewrite(file), IoOk);
        EXPECT_EQ(Close(file), IoOk);

        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // 07777 drops the file type and keeps the permission bits along with setuid, setgid and
        // sticky. For mask 027 the expected mode is 0666 & ~027 = 0640.
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << "umask " << std::oct << mask;
        EXPECT_EQ(st.st_size, 0);
    }
}

// Names Rewrite must refuse, and what must stay as it was.
TEST_F(FilesTest, RewriteRefusesLinksDirectoriesAndMissingPaths) {
    const std::string target = Path("target");
    WriteWholeFile(target, "keep me");
    fs::create_symlink(target, Path("link"));
    fs::create_hard_link(target, Path("hard-link"));
    fs::create_symlink(Path("nowhere"), Path("dangling"));
    fs::create_directory(Path("dir"));
    WriteWholeFile(Path("plain"), "");
    // A write-only open of a FIFO without a reader blocks unless it is nonblocking, in which case
    // it fails with ENXIO. A Rewrite that waited would hang the test at this row.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);

    // Three rows reach IoPathNotFound by different errors: the missing directory gives ENOENT, a
    // plain file used as a directory gives ENOTDIR, and 300 characters exceed the usual 255-byte
    // limit on a name.
    const struct {
        std::string name;
        uint16_t code;
    } cases[] = {
        {Path("link"), IoAccessDenied},
        {Path("hard-link"), IoAccessDenied},  // another name of target
        {Path("dangling"), IoAccessDenied},
        {Path("dir"), IoAccessDenied},
        {Path("fifo"), IoDriveNotReady},  // nobody reads it: fails at once, no wait
        {Path("missing/log.txt"), IoPathNotFound},
        {Path("plain/log.txt"), IoPathNotFound},
        {Path(std::string(300, 'n')), IoPathNotFound},
        {"", IoPathNotFound},
    };
    for (const auto& c : cases) {
        TextFile file;
        Assign(file, c.name);
        EXPECT_EQ(Rewrite(file), c.code) << c.name;
        EXPECT_EQ(file.fd, -1) << c.name;
    }
    EXPECT_EQ(ReadWholeFile(target), "keep me");
    // Two names still share the file, so neither was unlinked and replaced by a new one. The
    // content check above would miss such a replacement.
    EXPECT_EQ(fs::hard_link_count(target), 2u);
    EXPECT_FALSE(fs::exists(Path("nowhere")));
    EXPECT_TRUE(fs::is_directory(Path("dir")));
}

TEST_F(FilesTest, CloseOfAFileThatIsNotOpenIsAGeneralFailure) {
    TextFile never;
    Assign(never, Path("never"));
    EXPECT_EQ(Close(never), IoGeneralFailure);

    TextFile file;
    Assign(file, Path("twice"));
    ASSERT_EQ(Rewrite(file), IoOk);
    EXPECT_EQ(Close(file), IoOk);
    EXPECT_EQ(Close(file), IoGeneralFailure);
}

// Permissions bind only an unprivileged user, so these run in a child process that becomes
// one when the tests run as root.
void BecomeUnprivileged() {
    // The group has to go first: once setuid has given up root, setgid would no longer be allowed.
    // Status 99 makes a failed change show as a wrong exit code instead of a run with root's
    // rights.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        std::_Exit(99);
    }
}

TEST_F(FilesTest, RewriteWithoutPermissionIsAccessDenied) {
    fs::permissions(dir_.Path(), fs::perms::all);  // the child must reach and create in it
    const std::string readOnly = Path("read-only");
    const std::string writable = Path("writable");
    WriteWholeFile(readOnly, "x");
    WriteWholeFile(writable, "x");
    fs::permissions(readOnly,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(writable, fs::perms::all);
    const std::string closedDir = Path("closed");
    fs::create_directory(closedDir);
    fs::permissions(closedDir, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
    // Without root the child remains the owner of this directory, so the owner's write bit decides
    // and has to go. With root the child becomes another user, and the missing write bit for
    // others is enough.
    if (geteuid() != 0) {
        fs::permissions(closedDir, fs::perms::owner_write, fs::perm_options::remove);
    }

    const struct {
        std::string name;
        int code;
    } cases[] = {
        {readOnly, IoAccessDenied},
        {closedDir + "/log.txt", IoAccessDenied},
        {writable, IoOk},  // the control: the same user can create where it may
        {Path("new"), IoOk},
    };
    for (const auto& c : cases) {
        // The child passes Rewrite's result to the parent as its exit status. _Exit skips the exit
        // handlers and stream flushing inherited from the test program.
        EXPECT_EXIT(
            {
                BecomeUnprivileged();
                TextFile file;
                Assign(file, c.name);
                std::_Exit(Rewrite(file));
            },
            testing::ExitedWithCode(c.code), "")
            << c.name;
    }
    EXPECT_EQ(ReadWholeFile(readOnly), "x");
}

// The caller whose statement the stop must report.
[[gnu::noinline]] void StopWithAccessDenied() {
    // Inlined into the test, this call would lie outside the address range that IsReportFromStop
    // measures from the start of this function.
    RunError(IoAccessDenied);
}

// A position-independent program may be loaded at a different address on each run. Subtracting the
// bias turns a run-time address into the one laid down at link time, the form IsReportFromStop
// compares with the report.
uintptr_t ProgramLoadBias() {
    uintptr_t bias = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            *static_cast<uintptr_t*>(data) = info->dlpi_addr;
            return 1;  // the first object is the program itself
        },
        &bias);
    return bias;
}

// What the child wrote, with its standard output sent to the captured standard error: what it
// had buffered, then the report located inside StopWithAccessDenied.
bool IsReportFromStop(const std::string& output) {
    const std::string before = "buffered ";
    const std::string head = "Runtime error 005 at ";
    // The 12 characters are two groups of four hex digits, the colon, the period and CR LF. With 9
    // for the first text and 21 for the second, the whole output is 42 long.
    const size_t size = before.size() + head.size() + 12;
    // The length is tested first, which keeps all later offsets inside the string. In 42
    // characters the colon is at 34, with the digit groups at 30 and 35.
    if (output.size() != size || output.compare(0, before.size(), before) != 0 ||
        output.compare(before.size(), head.size(), head) != 0 ||
        output.compare(size - 3, 3, ".\r\n") != 0 || output[size - 8] != ':') {
        return false;
    }
    const std::string hex = output.substr(size - 12, 4) + output.substr(size - 7, 4);
    // stoul would also take lower case, a sign or a 0x prefix, and throws when it finds no digits,
    // so only upper-case hex gets through to it.
    if (hex.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
        return false;
    }
    const uintptr_t location = std::stoul(hex, nullptr, 16);
    const uintptr_t start = reinterpret_cast<uintptr_t>(&StopWithAccessDenied) - ProgramLoadBias();
    return location > start && location < start + 64;
}

TEST(RunErrorDeathTest, ReportsOnStandardOutputAfterBufferedOutputAndExitsWithTheCode) {
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            std::fputs("buffered ", stdout);
            StopWithAccessDenied();
        },
        testing::ExitedWithCode(5), testing::Truly(IsReportFromStop));
}

TEST(RunErrorDeathTest, GivesTheTerminalBackBeforeTheReport) {
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            SetTerminalRestore([] {
                // write bypasses the stdio buffer, so the place of these 11 characters in the
                // output shows when the handler ran.
                const ssize_t written = write(STDOUT_FILENO, "given back ", 11);
                static_cast<void>(written);
            });
            RunError(IoAccessDenied);
        },
        testing::ExitedWithCode(5), testing::StartsWith("given back Runtime error 005 at "));
}

TEST(RunErrorDeathTest, ExitStatusIsTheCode) {
    for (const uint16_t code : {IoPathNotFound, IoWriteProtected, IoGeneralFailure}) {
        EXPECT_EXIT(
            {
                dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
                RunError(code);
            },
            testing::ExitedWithCode(code), "")
            << code;
    }
}

}  // namespace
