// The file service on the system's descriptors: what the program and its file tests link.
#include "platform/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

void Assign(TextFile& file, std::string_view name) {
    file.name = std::string(name);
    file.fd = -1;
}

uint16_t Rewrite(TextFile& file) {
    if (file.fd >= 0) {
        Close(file);
    }
    // Opened without blocking, so that a FIFO of that name with no reader fails at once
    // (ENXIO: not ready) instead of holding the start for ever; writes block as usual after.
    // Not truncated yet: only a regular file with no other name may lose its content, so that
    // a link planted under this name cannot empty another file.
    int fd;
    do {
        fd =
            open(file.name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return IoCodeFromErrno(errno);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        return IoCodeFromErrno(err);
    }
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
        close(fd);
        return IoAccessDenied;
    }
    int truncated;
    do {
        truncated = ftruncate(fd, 0);
    } while (truncated != 0 && errno == EINTR);
    const int flags = truncated == 0 ? fcntl(fd, F_GETFL) : -1;
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        close(fd);
        return IoCodeFromErrno(err);
    }
    file.fd = fd;
    return IoOk;
}

uint16_t Close(TextFile& file) {
    // A file that is not open has fd -1, and close(-1) fails with EBADF: a general failure.
    // The descriptor is released even when close fails, so it is never retried.
    const int result = close(file.fd);
    const int err = errno;
    file.fd = -1;
    if (result != 0) {
        return IoCodeFromErrno(err);
    }
    return IoOk;
}

uint16_t IoCodeFromErrno(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
            return IoPathNotFound;
        case EMFILE:
        case ENFILE:
            return IoTooManyFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ELOOP:
        case ETXTBSY:
            return IoAccessDenied;
        case EROFS:
            return IoWriteProtected;
        case ENXIO:
        case ENODEV:
            return IoDriveNotReady;
        case ENOSPC:
        case EDQUOT:
            return IoWriteFault;
        default:
            return IoGeneralFailure;
    }
}
