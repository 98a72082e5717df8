// File services on POSIX descriptors, and the I/O error stop.
#include "platform/files.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/write_all.h"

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
    int fd;
    do {
        fd = open(file.name.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return IoCodeFromErrno(errno);
    }
    const int flags = fcntl(fd, F_GETFL);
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

std::string FormatRunError(uint16_t code, uint32_t location) {
    char text[48];
    const int length =
        std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.\r\n", unsigned{code},
                      unsigned{location >> 16}, unsigned{location & 0xFFFFu});
    return std::string(text, static_cast<size_t>(length));
}

namespace {

// The address `code` is loaded at: what addr2line's addresses are relative to. 0 for a
// program that is not position-independent, whose addresses are already the linked ones.
uintptr_t LoadBias(const void* code) {
    Dl_info info;
    link_map* map = nullptr;
    if (dladdr1(code, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr) {
        return 0;
    }
    return map->l_addr;
}

}  // namespace

// Not inlined, so that the return address is in the statement that called it. One byte back
// from the return address is inside that call instruction, even when the call is the last
// instruction of its function.
[[noreturn]] [[gnu::noinline]] void RunError(uint16_t code) {
    const auto* returnAddress = static_cast<const char*>(__builtin_return_address(0)) - 1;
    const uintptr_t address = reinterpret_cast<uintptr_t>(returnAddress);
    const auto location = static_cast<uint32_t>(address - LoadBias(returnAddress));

    // Whatever the program had buffered comes first; then the report goes straight to the
    // descriptor.
    std::fflush(nullptr);
    const std::string report = FormatRunError(code, location);
    // A standard output whose reader has gone loses the report, but the exit status still
    // carries the code: no SIGPIPE ends the process first.
    WriteAll(STDOUT_FILENO, report);
    // The stop is immediate: no exit handlers or static destructors run while the graphics
    // screen is still open, and the system closes it with the process.
    _exit(code);
}

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}
