#include "platform/output/output_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/output/cleanup.h"

namespace fs = std::filesystem;

namespace {

constexpr int NameAttempts = 64;

// ".NAME.XXXXXX" beside `path`, six random letters and digits.
std::string TemporaryName(const fs::path& path, std::mt19937& random) {
    constexpr char Digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict overlap for
    // "." + name.
    std::string name(1, '.');
    name.append(path.filename().string());
    name.push_back('.');
    for (int i = 0; i < 6; ++i) {
        name.push_back(Digits[random() % (sizeof Digits - 1)]);
    }
    return (path.parent_path() / name).string();
}

}  // namespace

bool OutputFile::Fail(int err) {
    if (error_.empty()) {
        error_ = std::strerror(err);
    }
    return false;
}

bool OutputFile::Open(const std::string& path) {
    Abandon();
    path_ = path;
    error_.clear();
    if (path == "-") {
        standardOutput_ = true;
        stream_ = stdout;
        return true;
    }
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec && status.type() != fs::file_type::not_found) {
        return Fail(ec.value());
    }
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
        // In place, and never created: a device, FIFO or link is written as it is.
        stream_ = std::fopen(path.c_str(), "wb");
        return stream_ != nullptr || Fail(errno);
    }
    std::random_device seed;
    std::mt19937 random(seed() ^ static_cast<uint32_t>(
                                     std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < NameAttempts; ++attempt) {
        const std::string name = TemporaryName(path, random);
        stream_ = std::fopen(name.c_str(), "wbx");
        if (stream_ != nullptr) {
            temporary_ = name;
            mark_ = MarkUnfinished(temporary_.c_str());
            return true;
        }
        if (errno != EEXIST) {
            return Fail(errno);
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

bool OutputFile::Close() {
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (standardOutput_) {
        return std::fflush(stream) == 0 || Fail(errno);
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
        if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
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
