// The window's shared-memory files: their whole size taken at once, where the system has a
// memfd and where it has none, and the reasons a buffer cannot be had.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/wayland/shared_memory.h"

namespace {

constexpr size_t Bytes = 640 * 480 * 4;

// What `check` returns (0 for a pass), run in a child of its own: the limits and filters it
// sets stay there.
int InChild(const std::function<int()>& check) {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(check());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// 0 when `fd` is a close-on-exec file of Bytes whose every page can be written.
int CheckFile(int fd) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(Bytes)) {
        return 1;
    }
    if ((fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) {
        return 2;
    }
    auto* pixels = static_cast<char*>(mmap(nullptr, Bytes, PROT_WRITE, MAP_SHARED, fd, 0));
    if (pixels == MAP_FAILED) {
        return 3;
    }
    for (size_t i = 0; i < Bytes; i += 4096) {
        pixels[i] = 1;
    }
    munmap(pixels, Bytes);
    close(fd);
    return 0;
}

// memfd_create answers ENOSYS from now on in this process, as on a system without it.
bool ForbidMemfd() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_memfd_create, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The shared memory objects this process left behind.
int LeftInDevShm() {
    const std::string mine = "balls-window-" + std::to_string(getpid()) + "-";
    int left = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        left += entry.path().filename().string().starts_with(mine) ? 1 : 0;
    }
    return left;
}

TEST(SharedMemory, AFileOfTheWholeSizeWithOrWithoutMemfd) {
    EXPECT_EQ(CheckFile(SharedMemoryFile(Bytes)), 0);
    EXPECT_EQ(InChild([] {
                  if (!ForbidMemfd()) {
                      return 10;
                  }
                  if (memfd_create("x", 0) >= 0 || errno != ENOSYS) {
                      return 11;
                  }
                  const int checked = CheckFile(SharedMemoryFile(Bytes));
                  return checked != 0 ? checked : LeftInDevShm() == 0 ? 0 : 12;
              }),
              0);
}

TEST(SharedMemory, AFileSizeLimitBelowTheBufferIsALackOfMemory) {
    EXPECT_EQ(InChild([] {
                  signal(SIGXFSZ, SIG_IGN);
                  const rlimit limit{Bytes / 2, Bytes / 2};
                  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                      return 10;
                  }
                  const int fd = SharedMemoryFile(Bytes);
                  return fd < 0 && BufferFailureOf(errno) == BufferFailure::Memory ? 0 : 1;
              }),
              0);
}

TEST(SharedMemory, EachReasonByItsError) {
    EXPECT_EQ(BufferFailureOf(ENOMEM), BufferFailure::Memory);
    EXPECT_EQ(BufferFailureOf(ENOSPC), BufferFailure::Memory);
    EXPECT_EQ(BufferFailureOf(EMFILE), BufferFailure::Descriptors);
    EXPECT_EQ(BufferFailureOf(ENFILE), BufferFailure::Descriptors);
    EXPECT_EQ(BufferFailureOf(EACCES), BufferFailure::Other);
    EXPECT_EQ(BufferFailureOf(ENOSYS), BufferFailure::Other);
}

}  // namespace
