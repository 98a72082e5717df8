// The window's shared-memory files: memfd first, shm_open where there is no memfd.
#include "platform/wayland/shared_memory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

// A POSIX shared memory object, by a name of this process's own, unlinked as soon as it is
// open: nothing is left in /dev/shm whatever happens next.
int UnlinkedSharedObject() {
    static std::atomic<unsigned> made{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "/balls-window-%ld-%u", static_cast<long>(getpid()),
                      made++);
        const int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            shm_unlink(name);
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// Takes the file's pages now; a file system that cannot reserve them gets its size alone.
int Reserve(int fd, size_t bytes) {
    const int error = posix_fallocate(fd, 0, static_cast<off_t>(bytes));
    if (error != EOPNOTSUPP && error != EINVAL) {
        return error;
    }
    return ftruncate(fd, static_cast<off_t>(bytes)) == 0 ? 0 : errno;
}

}  // namespace

int SharedMemoryFile(size_t bytes) {
    int fd = memfd_create("balls-window", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 && errno != EMFILE && errno != ENFILE) {
        fd = UnlinkedSharedObject();  // a system without memfd, or one that forbids it
    }
    if (fd < 0) {
        return -1;
    }
    if (const int error = Reserve(fd, bytes); error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    // The compositor may rely on the size staying as it is (a memfd's seals; none elsewhere).
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
    return fd;
}

BufferFailure BufferFailureOf(int error) {
    switch (error) {
        case ENOMEM:
        case ENOSPC:
        case EFBIG:
        case EDQUOT:
            return BufferFailure::Memory;
        case EMFILE:
        case ENFILE:
            return BufferFailure::Descriptors;
        default:
            return BufferFailure::Other;
    }
}
