/*
 * Reads one regular file of limited size into memory and reports how that went, without
 * interpreting the contents. The kind and size checks and the reads use the same open descriptor,
 * so they concern the same file even if the name is replaced meanwhile.
 */
#include "platform/graph/driver_load.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/graph/driver_file.h"

namespace {

// Owns a descriptor and closes it on each return path. It cannot be copied, because two owners
// would close the same number twice.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

DriverLoadResult LoadDriverFile(const std::string& fileName) {
    DriverLoadResult result;
    // Non-blocking so that a FIFO with no writer opens at once; fstat then refuses it.
    const Fd fd(open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        result.status = DriverLoadStatus::NotFound;
        return result;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        result.status = DriverLoadStatus::NotFound;
        return result;
    }
    // The size limit is tested before the buffer is allocated, and so bounds the allocation too.
    if (!S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<uint64_t>(st.st_size) > DriverMaxFileSize) {
        result.status = DriverLoadStatus::Invalid;
        return result;
    }
    // One byte more than the size says, so that a file that grew is noticed.
    const size_t size = static_cast<size_t>(st.st_size);
    std::vector<uint8_t> bytes(size + 1);
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.status = DriverLoadStatus::NotFound;
            return result;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    // For a size of 80, a file that shrank gives less than 80 and one that grew gives 81, the
    // extra byte being filled; both are refused.
    if (got != size) {
        result.status = DriverLoadStatus::Invalid;
        return result;
    }
    bytes.resize(size);
    result.status = DriverLoadStatus::Ok;
    result.bytes = std::move(bytes);
    return result;
}
