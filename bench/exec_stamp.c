/* Start-up is timed from the exec of the measured program, not from the fork of the harness
 * that starts it:
 *
 *   exec_stamp FILE PROGRAM ARGS...
 *
 * writes the monotonic clock in nanoseconds into FILE, then replaces itself with PROGRAM (same
 * process id, same environment). bench/run_bench.py starts every timed program through it and
 * compares the stamp with the times refresh_probe.so logs. Exit status 127 when FILE cannot be
 * written or PROGRAM cannot be executed.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: exec_stamp FILE PROGRAM ARGS...\n");
        return 127;
    }
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        perror("exec_stamp: stamp file");
        return 127;
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[32];
    const int n =
        snprintf(line, sizeof line, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    if (write(fd, line, (size_t)n) != n || close(fd) != 0) {
        perror("exec_stamp: stamp file");
        return 127;
    }
    execv(argv[2], argv + 2);
    fprintf(stderr, "exec_stamp: %s: %s\n", argv[2], strerror(errno));
    return 127;
}
