#include "platform/output/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/output/cleanup.h"

namespace fs = std::filesystem;

namespace {

constexpr int NameAttempts = 64;

std::string RandomLetters(std::mt19937& random) {
    constexpr char Digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string letters;
    for (int i = 0; i < 6; ++i) {
        letters.push_back(Digits[random() % (sizeof Digits - 1)]);
    }
    return letters;
}

size_t NameMax(const std::string& folder) {
    const long max = pathconf(folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<size_t>(max) : 255;
}

std::mt19937 Random() {
    std::random_device seed;
    return std::mt19937(seed() ^ static_cast<uint32_t>(
                                     std::chrono::steady_clock::now().time_since_epoch().count()));
}

// The name by which an unnamed file open on `fd` can be linked into a folder.
std::string DescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

std::string TemporaryFileName(std::string_view name, size_t nameMax, std::string_view unique) {
    const size_t extra = 2 + unique.size();
    size_t keep = name.size();
    if (keep + extra > nameMax) {
        keep = nameMax > extra ? nameMax - extra : 0;
        // Not in the middle of a UTF-8 character: back to the start of the one cut.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
            --keep;
        }
    }
    std::string temporary(1, '.');
    temporary.append(name.substr(0, keep));
    temporary.push_back('.');
    temporary.append(unique);
    return temporary;
}

bool OutputFile::Fail(int err) {
    return Fail(std::string(std::strerror(err)));
}

bool OutputFile::Fail(const std::string& reason) {
    if (error_.empty()) {
        error_ = reason;
    }
    return false;
}

bool OutputFile::Open(const std::string& path) {
    Abandon();
    path_ = path;
    error_.clear();
    const OutputTarget target = ResolveOutput(path);
    if (target.error != 0) {
        return Fail(target.error);
    }
    switch (target.kind) {
        case OutputKind::StandardOutput:
            standardOutput_ = true;
            stream_ = stdout;
            identity_ = IdentityOfDescriptor(STDOUT_FILENO);
            return true;
        case OutputKind::Replace:
            return OpenNew(target.path, true);
        case OutputKind::Create:
            return OpenNew(target.path, false);
        case OutputKind::InPlace:
            break;
    }
    // Never created: a device or a FIFO is written as it is.
    stream_ = std::fopen(target.path.c_str(), "wb");
    if (stream_ == nullptr) {
        return Fail(errno);
    }
    identity_ = IdentityOfDescriptor(fileno(stream_));
    return true;
}

// A new file in `target`'s folder, to be renamed to it; `replacing` when `target` is a regular
// file, whose permissions and owner the new one takes. Whether the rename can be done is
// decided here, before any work.
bool OutputFile::OpenNew(const std::string& target, bool replacing) {
    struct stat old {};
    if (replacing) {
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 ||
            stat(target.c_str(), &old) != 0) {
            return Fail(errno);
        }
        if (const std::string refusal = ReplaceRefusal(target); !refusal.empty()) {
            return Fail(refusal);
        }
    }
    const fs::path name = target;
    folder_ = name.parent_path().empty() ? "." : name.parent_path().string();
    if (!IdentityOf(target, identity_)) {
        return Fail(errno);
    }
    if (!OpenUnnamed(folder_) &&
        (!error_.empty() || !OpenNamed(folder_, name.filename().string()))) {
        return false;
    }
    target_ = target;
    replacing_ = replacing;
    mode_ = old.st_mode & 07777;
    if (replacing) {
        const int fd = fileno(stream_);
        // The owner where the tool may give it (root may); the permissions always, and again
        // as it is finished, since a write by an unprivileged user takes the set-ID bits away.
        if (old.st_uid != geteuid() || old.st_gid != getegid()) {
            [[maybe_unused]] const int ignored = fchown(fd, old.st_uid, old.st_gid);
        }
        if (fchmod(fd, mode_) != 0) {
            Fail(errno);
            Abandon();
            return false;
        }
    }
    return true;
}

// The new file without a name. False with no error where the file system cannot make one, or
// the name to link it by later cannot be had: then it is made under a name of its own.
bool OutputFile::OpenUnnamed(const std::string& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const bool unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
        return unsupported ? false : Fail(errno);
    }
    if (access(DescriptorPath(fd).c_str(), F_OK) != 0 || (stream_ = fdopen(fd, "wb")) == nullptr) {
        close(fd);
        return false;
    }
    unnamed_ = true;
    return true;
}

bool OutputFile::OpenNamed(const std::string& folder, const std::string& name) {
    const size_t nameMax = NameMax(folder);
    std::mt19937 random = Random();
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const std::string temporary =
            (fs::path(folder) / TemporaryFileName(name, nameMax, RandomLetters(random))).string();
        int error = 0;
        {
            // The file and its mark together: an end by a signal between the two would leave
            // the file behind.
            const SignalsHeld held;
            stream_ = std::fopen(temporary.c_str(), "wbx");
            error = errno;
            if (stream_ != nullptr) {
                mark_ = MarkUnfinished(temporary.c_str());
            }
        }
        if (stream_ != nullptr) {
            temporary_ = temporary;
            return true;
        }
        if (error != EEXIST) {
            return Fail(error);
        }
    }
    return Fail(EEXIST);
}

bool OutputFile::Write(const void* data, size_t size) {
    if (stream_ == nullptr) {
        return Fail(EBADF);
    }
    if (!error_.empty()) {
        return false;
    }
    return std::fwrite(data, 1, size, stream_) == size || Fail(errno);
}

// The unnamed file linked under a temporary name beside its place, and marked, together.
bool OutputFile::Name() {
    const int fd = fileno(stream_);
    const size_t nameMax = NameMax(folder_);
    const std::string name = fs::path(target_).filename().string();
    std::mt19937 random = Random();
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const std::string temporary =
            (fs::path(folder_) / TemporaryFileName(name, nameMax, RandomLetters(random))).string();
        const SignalsHeld held;
        if (linkat(AT_FDCWD, DescriptorPath(fd).c_str(), AT_FDCWD, temporary.c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
            mark_ = MarkUnfinished(temporary.c_str());
            temporary_ = temporary;
            unnamed_ = false;
            return true;
        }
        if (errno != EEXIST) {
            return Fail(errno);
        }
    }
    return Fail(EEXIST);
}

bool OutputFile::Close() {
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (standardOutput_) {
        return (std::fflush(stream) == 0 && !std::ferror(stream)) || Fail(errno);
    }
    return std::fclose(stream) == 0 || Fail(errno);
}

bool OutputFile::Finish() {
    if (stream_ == nullptr) {
        return Fail(EBADF);
    }
    const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
    bool done = error_.empty() && (flushed || Fail(errno));
    if (done && replacing_) {
        done = fchmod(fileno(stream_), mode_) == 0 || Fail(errno);
    }
    if (done && unnamed_) {
        done = Name();
    }
    done = Close() && done;
    if (!done) {
        Abandon();
    }
    return done;
}

bool OutputFile::Place() {
    if (!error_.empty() || stream_ != nullptr) {
        return Fail(EBADF);  // not finished
    }
    if (!temporary_.empty()) {
        if (rename(temporary_.c_str(), target_.c_str()) != 0) {
            Fail(errno);
            Abandon();
            return false;
        }
        temporary_.clear();
        MarkFinished(mark_);
        mark_ = -1;
    }
    target_.clear();
    return true;
}

bool OutputFile::Commit() {
    if (!Finish()) {
        return false;
    }
    const SignalsHeld held;
    return Place();
}

void OutputFile::Abandon() {
    if (stream_ != nullptr) {
        if (standardOutput_) {
            std::fflush(stream_);
        } else {
            std::fclose(stream_);  // an unnamed file goes with its last descriptor
        }
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::remove(temporary_.c_str());
        temporary_.clear();
        MarkFinished(mark_);
        mark_ = -1;
    }
    standardOutput_ = false;
    unnamed_ = false;
    replacing_ = false;
    target_.clear();
}
