/* The first picture on a Wayland compositor's screen, seen from outside by screenshots: a
 * compositor tells no other client when a window draws, so this one looks again and again.
 *
 *   shot_watch WIDTH HEIGHT X Y TIMEOUT_MS [BALL_PIXELS]
 *
 * Each look is one `grim -g "X,Y WIDTHxHEIGHT" -t ppm -` (the screen's area where the window
 * will be), started as soon as the last one has been read. It prints "ready" once a first
 * screenshot has worked, and from then on, when an area shows the first frame (frame_seen.h),
 *
 *   <monotonic ns at the start of that screenshot> <screenshots taken> <mean ns between starts>
 *
 * and ends with 0. The picture came after the previous screenshot's copy and by this one's, so
 * the start of this one is within one period (the third figure) of when it came. Exit status 1
 * when the time runs out, 2 on a usage error or a screenshot that fails.
 *
 * bench/run_bench.py starts it before the measured program, in the compositor's clients'
 * environment, and compares the time with the program's exec (bench/exec_stamp.c).
 */
#define _GNU_SOURCE
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "frame_seen.h"

extern char** environ;

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* Reads everything from `fd` into a buffer that grows; its length, or -1. */
static long read_all(int fd, unsigned char** data, size_t* capacity) {
    size_t length = 0;
    for (;;) {
        if (length == *capacity) {
            *capacity = *capacity ? *capacity * 2 : 1 << 20;
            *data = realloc(*data, *capacity);
            if (*data == NULL) {
                return -1;
            }
        }
        const ssize_t n = read(fd, *data + length, *capacity - length);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            return (long)length;
        }
        length += (size_t)n;
    }
}

/* One screenshot of the area `geometry` into `data`: the offset of its pixels, or -1. */
static long screenshot(const char* geometry, int width, int height, unsigned char** data,
                       size_t* capacity) {
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {"grim", "-g", (char*)geometry, "-t", "ppm", "-", NULL};
    pid_t pid;
    const int spawned = posix_spawnp(&pid, "grim", &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    const long length = spawned == 0 ? read_all(out[0], data, capacity) : -1;
    close(out[0]);
    int status = 1;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || status != 0 || length < 0) {
        return -1;
    }
    int w = 0, h = 0, n = 0;
    if (sscanf((const char*)*data, "P6 %d %d 255%n", &w, &h, &n) != 2 || n <= 0 || w != width ||
        h != height) {
        return -1;
    }
    const long offset = n + 1; /* one white-space byte after the maximum */
    return length - offset == (long)width * height * 3 ? offset : -1;
}

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        fprintf(stderr, "usage: shot_watch WIDTH HEIGHT X Y TIMEOUT_MS [BALL_PIXELS]\n");
        return 2;
    }
    const int width = atoi(argv[1]), height = atoi(argv[2]);
    const long long deadline = now_ns() + atoll(argv[5]) * 1000000LL;
    const int ball_pixels = argc == 7 ? atoi(argv[6]) : BallPixels;
    const int scale = frame_scale("shot_watch", width, height);
    if (scale == 0) {
        return 2;
    }
    char geometry[64];
    snprintf(geometry, sizeof geometry, "%s,%s %dx%d", argv[3], argv[4], width, height);
    unsigned char* data = NULL;
    size_t capacity = 0;
    const long long first = now_ns();
    long long started = first;
    for (long shots = 0;; ++shots) {
        const long offset = screenshot(geometry, width, height, &data, &capacity);
        if (offset < 0) {
            fprintf(stderr, "shot_watch: grim -g \"%s\" failed\n", geometry);
            return 2;
        }
        if (shots == 0) {
            printf("ready\n");
            fflush(stdout);
        } else if (frame_seen(data + offset, (size_t)width * 3, 3, scale, ball_pixels)) {
            printf("%lld %ld %lld\n", started, shots, (started - first) / shots);
            return fflush(stdout) == 0 ? 0 : 2;
        }
        started = now_ns();
        if (started > deadline) {
            fprintf(stderr, "shot_watch: no frame on the screen in time\n");
            return 1;
        }
    }
}
