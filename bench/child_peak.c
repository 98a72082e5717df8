/* Peak memory, CPU and wall time of a short-lived program, measured so that no parent's
 * memory can be counted in it:
 *
 *   child_peak FILE PROGRAM ARGS...
 *
 * runs PROGRAM as its child (standard streams inherited) and, once it has ended, writes one
 * line into FILE:
 *
 *   <exit status or -signal> <ru_maxrss KiB> <user ns> <system ns> <own VmHWM KiB at the fork>
 *   <wall ns from the fork to the child's end>
 *
 * The kernel keeps the larger of the child's resident peak before exec (at most what this
 * small launcher held when it forked: the fifth field) and the exec'd program's own VmHWM.
 * A figure above the fifth field is therefore the program's own peak. A large parent (a Python
 * harness) forking the program directly would carry its own peak into the figure instead.
 * Exits with PROGRAM's status; 127 when FILE cannot be written or PROGRAM cannot be started.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* This process's own VmHWM in KiB, or -1. */
static long own_peak_kib(void) {
    FILE* status = fopen("/proc/self/status", "r");
    if (status == NULL) {
        return -1;
    }
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, status) != NULL) {
        if (strncmp(line, "VmHWM:", 6) == 0) {
            kib = strtol(line + 6, NULL, 10);
            break;
        }
    }
    fclose(status);
    return kib;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: child_peak FILE PROGRAM ARGS...\n");
        return 127;
    }
    FILE* out = fopen(argv[1], "w");
    if (out == NULL) {
        perror("child_peak: result file");
        return 127;
    }
    const long own = own_peak_kib();
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid < 0) {
        perror("child_peak: fork");
        return 127;
    }
    if (pid == 0) {
        execv(argv[2], argv + 2);
        fprintf(stderr, "child_peak: %s: %s\n", argv[2], strerror(errno));
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            perror("child_peak: wait4");
            return 127;
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const long long wall =
        (long long)(end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    fprintf(out, "%d %ld %lld %lld %ld %lld\n", code, usage.ru_maxrss,
            (long long)usage.ru_utime.tv_sec * 1000000000LL + usage.ru_utime.tv_usec * 1000LL,
            (long long)usage.ru_stime.tv_sec * 1000000000LL + usage.ru_stime.tv_usec * 1000LL, own,
            wall);
    if (fclose(out) != 0) {
        perror("child_peak: result file");
        return 127;
    }
    return code >= 0 ? code : 128 - code;
}
