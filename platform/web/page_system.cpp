// The system's file calls in a web page, beneath the C library: files are the run's current
// folder (page_folder.h), the standard streams go to the page (page.h). The library's open,
// read, write, fstat, ftruncate, fcntl, lseek and close end here, so that the program's own
// file code (the driver file's load, the log file's Rewrite and Close) runs unchanged. One
// folder per instance of the program: each run starts with its own.
#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wasi/api.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "platform/web/page.h"
#include "platform/web/page_folder.h"

namespace {

PageFolder folder;

bool Standard(int fd) {
    return fd >= 0 && fd < PageFolder::FirstDescriptor;
}

const char* PathOf(long path) {
    return reinterpret_cast<const char*>(path);
}

int FillStat(int result, const PageFolder::Status& status, long buf) {
    if (result != 0) {
        return result;
    }
    struct stat* st = reinterpret_cast<struct stat*>(buf);
    std::memset(st, 0, sizeof *st);
    st->st_mode = status.folder ? S_IFDIR | 0755 : S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = status.size;
    st->st_blksize = 4096;
    st->st_blocks = (status.size + 511) / 512;
    return 0;
}

}  // namespace

extern "C" {

// The system's calls as the C library makes them: the result, or a negated errno.
long __syscall_open(long path, long flags, ...) {
    return folder.Open(PathOf(path), static_cast<int>(flags));
}

long __syscall_fstat64(long fd, long buf) {
    PageFolder::Status status;
    if (Standard(static_cast<int>(fd))) {
        std::memset(reinterpret_cast<struct stat*>(buf), 0, sizeof(struct stat));
        reinterpret_cast<struct stat*>(buf)->st_mode = S_IFCHR | 0620;
        return 0;
    }
    return FillStat(folder.Stat(static_cast<int>(fd), status), status, buf);
}

long __syscall_stat64(long path, long buf) {
    PageFolder::Status status;
    return FillStat(folder.StatPath(PathOf(path), status), status, buf);
}

long __syscall_lstat64(long path, long buf) {
    return __syscall_stat64(path, buf);
}

long __syscall_fstatat64(long, long path, long buf, long) {
    // Only the current folder is there, so every folder descriptor is that one.
    return __syscall_stat64(path, buf);
}

long __syscall_ftruncate64(long fd, long low, long high) {
    const int64_t length =
        static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | static_cast<uint32_t>(low));
    return folder.Truncate(static_cast<int>(fd), length);
}

long __syscall_fcntl64(long fd, long cmd, ...) {
    va_list args;
    va_start(args, cmd);
    const int value = va_arg(args, int);
    va_end(args);
    const int descriptor = static_cast<int>(fd);
    switch (cmd) {
        case F_GETFL:
            if (Standard(descriptor)) {
                return descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY;
            }
            return folder.GetFlags(descriptor);
        case F_SETFL:
            return Standard(descriptor) ? 0 : folder.SetFlags(descriptor, value);
        case F_GETFD:
        case F_SETFD:
            // One process, no exec: close-on-exec means nothing.
            return Standard(descriptor) || folder.GetFlags(descriptor) >= 0 ? 0 : -EBADF;
        default:
            return -EINVAL;
    }
}

long __syscall_ioctl(long, long, ...) {
    // No terminal on the page.
    return -ENOTTY;
}

// The same for the calls the library makes in the WASI manner: an errno, the count by pointer.
__wasi_errno_t __wasi_fd_write(__wasi_fd_t fd, const __wasi_ciovec_t* iovs, size_t count,
                               __wasi_size_t* written) {
    *written = 0;
    for (size_t k = 0; k < count; ++k) {
        const int descriptor = static_cast<int>(fd);
        if (descriptor == STDOUT_FILENO || descriptor == STDERR_FILENO) {
            balls_standard_write(descriptor, reinterpret_cast<const char*>(iovs[k].buf),
                                 static_cast<int32_t>(iovs[k].buf_len));
            *written += iovs[k].buf_len;
            continue;
        }
        const int64_t n = folder.Write(descriptor, {iovs[k].buf, iovs[k].buf_len});
        if (n < 0) {
            return static_cast<__wasi_errno_t>(-n);
        }
        *written += static_cast<__wasi_size_t>(n);
    }
    return 0;
}

__wasi_errno_t __wasi_fd_read(__wasi_fd_t fd, const __wasi_iovec_t* iovs, size_t count,
                              __wasi_size_t* got) {
    *got = 0;
    if (fd == STDIN_FILENO) {
        return 0;  // nothing to read: the keys come through the page
    }
    for (size_t k = 0; k < count; ++k) {
        const int64_t n = folder.Read(static_cast<int>(fd), {iovs[k].buf, iovs[k].buf_len});
        if (n < 0) {
            return static_cast<__wasi_errno_t>(-n);
        }
        *got += static_cast<__wasi_size_t>(n);
        if (static_cast<size_t>(n) < iovs[k].buf_len) {
            break;
        }
    }
    return 0;
}

__wasi_errno_t __wasi_fd_seek(__wasi_fd_t fd, __wasi_filedelta_t offset, __wasi_whence_t whence,
                              __wasi_filesize_t* position) {
    if (Standard(static_cast<int>(fd))) {
        return ESPIPE;
    }
    const int64_t at = folder.Seek(static_cast<int>(fd), offset, whence);
    if (at < 0) {
        return static_cast<__wasi_errno_t>(-at);
    }
    *position = static_cast<__wasi_filesize_t>(at);
    return 0;
}

__wasi_errno_t __wasi_fd_close(__wasi_fd_t fd) {
    if (Standard(static_cast<int>(fd))) {
        return 0;
    }
    return static_cast<__wasi_errno_t>(-folder.Close(static_cast<int>(fd)));
}

EMSCRIPTEN_KEEPALIVE uint8_t* balls_folder_put_file(const char* name, int32_t size) {
    return folder.PutFile(name, static_cast<size_t>(size)).data();
}

EMSCRIPTEN_KEEPALIVE void balls_folder_put_folder(const char* name) {
    folder.PutFolder(name);
}

EMSCRIPTEN_KEEPALIVE int32_t balls_folder_entry(const char* name, int32_t* entry) {
    const PageFolder::Entry* found = folder.Find(name);
    if (found == nullptr) {
        return 0;
    }
    entry[0] = static_cast<int32_t>(found->bytes.size());
    entry[1] = folder.OpenCount(name);
    return found->folder ? 2 : 1;
}
}
