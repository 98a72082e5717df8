/* Loaded into the program with LD_PRELOAD: when the process ends through exit (a return from
 * main included), appends its process id and a newline to the file BALLS_EXIT_MARK names. An
 * end that skips exit (_exit, a signal) leaves the file as it was. The tests tell the program's
 * own end from the watchdog's by it. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char markPath[4096];

/* Read once at load: the program may change its environment on the way. */
__attribute__((constructor)) static void TakeMarkPath(void) {
    const char* path = getenv("BALLS_EXIT_MARK");
    if (path != NULL && strlen(path) < sizeof markPath) {
        strcpy(markPath, path);
    }
}

/* Run by exit after the program's own exit handlers: the library loaded first ends last. */
__attribute__((destructor)) static void MarkExit(void) {
    if (markPath[0] == '\0') {
        return;
    }
    const int fd = open(markPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    char line[32];
    const int length = snprintf(line, sizeof line, "%ld\n", (long)getpid());
    if (write(fd, line, (size_t)length) != length) {
        /* Nothing to do: the test sees no mark. */
    }
    close(fd);
}
