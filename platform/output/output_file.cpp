#include "platform/output/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/output/cleanup.h"
#include "platform/output/tool_process.h"

namespace fs = std::filesystem;

namespace {

constexpr int NameAttempts = 64;
// Links followed at most, as the system itself does.
constexpr int MaxLinks = 40;

std::string RandomLetters(std::mt19937& random) {
    constexpr char Digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string letters;
    for (int i = 0; i < 6; ++i) {
        letters.push_back(Digits[random() % (sizeof Digits - 1)]);
    }
    return letters;
}

size_t NameMax(const std::string& folder) {
    const long max = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<size_t>(max) : 255;
}

// Standard output's own file, when writing to it by name would mix the bytes with whatever
// else goes to standard output: a regular file, a pipe, a socket or a terminal. Not a device
// such as /dev/null, which takes every write as it comes.
bool IsStandardOutput(const std::string& path) {
    struct stat file {};
    struct stat out {};
    if (StandardOutputWasClosed() || stat(path.c_str(), &file) != 0 ||
        fstat(STDOUT_FILENO, &out) != 0 || file.st_dev != out.st_dev || file.st_ino != out.st_ino) {
        return false;
    }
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
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return ELOOP;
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
    if (path == "-" || IsStandardOutput(path)) {
        standardOutput_ = true;
        stream_ = stdout;
        return true;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? OpenTemporary(path, false) : Fail(errno);
    }
    if (S_ISREG(st.st_mode)) {
        return OpenTemporary(path, true);
    }
    if (S_ISLNK(st.st_mode)) {
        if (stat(path.c_str(), &st) != 0) {
            std::string target;
            const int err = errno == ENOENT ? DanglingTarget(path, target) : errno;
            return err == 0 ? OpenTemporary(target, false) : Fail(err);
        }
        if (S_ISREG(st.st_mode)) {
            std::error_code ec;
            const fs::path target = fs::canonical(path, ec);
            return ec ? Fail(ec.value()) : OpenTemporary(target.string(), true);
        }
    }
    // In place, and never created: a device or a FIFO is written as it is.
    stream_ = std::fopen(path.c_str(), "wb");
    return stream_ != nullptr || Fail(errno);
}

// A new file beside `target`, to be renamed to it; `replacing` when `target` is a regular
// file, whose permissions and owner the new one takes.
bool OutputFile::OpenTemporary(const std::string& target, bool replacing) {
    struct stat old {};
    if (replacing && (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 ||
                      stat(target.c_str(), &old) != 0)) {
        return Fail(errno);
    }
    const fs::path name = target;
    const std::string folder = name.parent_path().string();
    const size_t nameMax = NameMax(folder);
    std::random_device seed;
    std::mt19937 random(seed() ^ static_cast<uint32_t>(
                                     std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const std::string temporary =
            (name.parent_path() /
             TemporaryFileName(name.filename().string(), nameMax, RandomLetters(random)))
                .string();
        int error = 0;
        {
            const SignalsHeld held;
            stream_ = std::fopen(temporary.c_str(), "wbx");
            error = errno;
            if (stream_ != nullptr) {
                mark_ = MarkUnfinished(temporary.c_str());
            }
        }
        if (stream_ == nullptr && error == EEXIST) {
            continue;
        }
        if (stream_ == nullptr) {
            return Fail(error);
        }
        temporary_ = temporary;
        target_ = target;
        if (replacing) {
            const int fd = fileno(stream_);
            // The owner where the tool may give it (root may); the permissions always.
            if (old.st_uid != geteuid() || old.st_gid != getegid()) {
                [[maybe_unused]] const int ignored = fchown(fd, old.st_uid, old.st_gid);
            }
            if (fchmod(fd, old.st_mode & 07777) != 0) {
                Fail(errno);
                Abandon();
                return false;
            }
        }
        return true;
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

bool OutputFile::Close() {
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (standardOutput_) {
        return (std::fflush(stream) == 0 && !std::ferror(stream)) || Fail(errno);
    }
    return std::fclose(stream) == 0 || Fail(errno);
}

bool OutputFile::Commit() {
    if (stream_ == nullptr) {
        return Fail(EBADF);
    }
    const bool closed = Close();
    if (!error_.empty() || !closed) {
        Abandon();
        return false;
    }
    if (!temporary_.empty()) {
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
            Fail(errno);
            Abandon();
            return false;
        }
        temporary_.clear();
        MarkFinished(mark_);
        mark_ = -1;
    }
    return true;
}

void OutputFile::Abandon() {
    if (stream_ != nullptr) {
        if (standardOutput_) {
            std::fflush(stream_);
        } else {
            std::fclose(stream_);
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
}
