/*
 * Sorts an output name into one of the four kinds by looking at the file system only; nothing is
 * opened, created or changed here. ResolveOutput tests for standard output first, then looks at
 * the name itself without following it, and hands links to ThroughLink, which follows them to the
 * file to replace or, through DanglingTarget, to the name to create. ReplaceRefusal then checks
 * the folder's side of a rename. The identity functions reduce a path or a descriptor to values
 * that SameFile compares.
 */
#include "platform/output/output_target.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/output/tool_process.h"

namespace fs = std::filesystem;

namespace {

// Links followed at most, as the system itself does.
constexpr int MaxLinks = 40;

bool IsStandardOutput(const std::string& path) {
    struct stat file {};
    struct stat out {};
    if (StandardOutputWasClosed() || stat(path.c_str(), &file) != 0 ||
        fstat(STDOUT_FILENO, &out) != 0 || file.st_dev != out.st_dev || file.st_ino != out.st_ino) {
        return false;
    }
    // Another character device, such as /dev/null, answers false here and ends up written in
    // place.
    return S_ISREG(out.st_mode) || S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode) ||
           (S_ISCHR(out.st_mode) && isatty(STDOUT_FILENO) == 1);
}

// The name a chain of links ends at, when that name does not exist. 0, or the error.
int DanglingTarget(const std::string& link, std::string& target) {
    fs::path at = link;
    for (int hop = 0; hop < MaxLinks; ++hop) {
        struct stat st {};
        if (lstat(at.c_str(), &st) != 0) {
            target = at.string();
            // ENOENT also comes when a folder on the way is missing, so 0 does not promise that
            // the file can be made.
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(st.st_mode)) {
            return EEXIST;  // it appeared meanwhile
        }
        std::error_code ec;
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) {
            return ec.value();
        }
        // A relative link counts from the folder that holds it: /a/b pointing to c/d leads to
        // /a/c/d.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return ELOOP;
}

// A link to `name`'s target, resolved.
OutputTarget ThroughLink(const std::string& name) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0) {
        std::string target;
        const int err = errno == ENOENT ? DanglingTarget(name, target) : errno;
        return {OutputKind::Create, target, err};
    }
    if (!S_ISREG(st.st_mode)) {
        return {OutputKind::InPlace, name, 0};
    }
    std::error_code ec;
    // The rename must land on the file itself: renaming onto the link's own name would replace the
    // link.
    const fs::path target = fs::canonical(name, ec);
    return {OutputKind::Replace, target.string(), ec ? ec.value() : 0};
}

std::string FolderOf(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// True when the process may override who owns a file (CAP_FOWNER), as root usually may.
bool MayActAsAnyOwner() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return geteuid() == 0;
    }
    // Version 3 splits the capabilities over two 32-bit words; CAP_FOWNER is in the first.
    return (data[0].effective & (1u << CAP_FOWNER)) != 0;
}

}  // namespace

OutputTarget ResolveOutput(const std::string& name) {
    // This comes before the checks by kind, since a file the shell redirected to is a regular one
    // and would be taken for Replace.
    if (name == "-" || IsStandardOutput(name)) {
        return {OutputKind::StandardOutput, name, 0};
    }
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0) {
        return {OutputKind::Create, name, errno == ENOENT ? 0 : errno};
    }
    if (S_ISREG(st.st_mode)) {
        return {OutputKind::Replace, name, 0};
    }
    if (S_ISLNK(st.st_mode)) {
        return ThroughLink(name);
    }
    return {OutputKind::InPlace, name, 0};
}

std::string ReplaceRefusal(const std::string& path) {
    const std::string folder = FolderOf(path);
    struct stat file {};
    struct stat place {};
    if (stat(path.c_str(), &file) != 0 || stat(folder.c_str(), &place) != 0) {
        return {};  // the system's own error comes with the write
    }
    // A rename needs both write and search permission on the folder, tested for the effective
    // user; an error other than EACCES is not reported here.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES) {
        return "its folder may not be written, so it cannot be replaced whole";
    }
    const uid_t user = geteuid();
    if ((place.st_mode & S_ISVTX) != 0 && file.st_uid != user && place.st_uid != user &&
        !MayActAsAnyOwner()) {
        return "its folder lets only the file's owner replace it";
    }
    return {};
}

bool IdentityOf(const std::string& path, FileIdentity& identity) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        identity = {st.st_dev, st.st_ino, {}, S_ISCHR(st.st_mode)};
        return true;
    }
    if (stat(FolderOf(path).c_str(), &st) != 0) {
        return false;
    }
    // Two spellings of a file not made yet, such as a.png and ./a.png, give the same folder inode
    // and name, so they compare equal.
    identity = {st.st_dev, st.st_ino, fs::path(path).filename().string(), false};
    return true;
}

FileIdentity IdentityOfDescriptor(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return {};
    }
    return {st.st_dev, st.st_ino, {}, S_ISCHR(st.st_mode)};
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    // Testing only `a` for an unknown inode and for shareable is enough, because `b` must match
    // its device and inode.
    return a.inode != 0 && a.device == b.device && a.inode == b.inode && a.name == b.name &&
           !a.shareable;
}
