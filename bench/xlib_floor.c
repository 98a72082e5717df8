/* The floor for start-up: a plain Xlib client that shows a 640 x 480 picture (black with the
 * white frame one pixel inside the edge) as soon as its window is mapped, and again every
 * 580 ms, until SIGTERM. It has no SDL, so it writes the refresh probe's lines itself into the
 * file named by REFRESH_PROBE_LOG: a "refresh" line for each picture sent (after XSync) and a
 * "wait" line for each pause.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { Width = 640, Height = 480, PeriodMs = 580 };

static volatile sig_atomic_t stop = 0;

static void on_term(int signal) {
    (void)signal;
    stop = 1;
}

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void log_line(int fd, const char* kind, long long start, long long end, int a, int b) {
    char line[128];
    const int n = snprintf(line, sizeof line, "%s %lld %lld %d %d\n", kind, start, end, a, b);
    if (fd >= 0 && write(fd, line, (size_t)n) != n) {
        exit(1);
    }
}

// A black picture with a white frame one pixel inside its edge.
static uint32_t* framed_picture(void) {
    uint32_t* pixels = calloc((size_t)Width * Height, sizeof *pixels);
    for (int x = 1; x < Width - 1; ++x) {
        pixels[Width + x] = pixels[(Height - 2) * Width + x] = 0xFFFFFF;
    }
    for (int y = 1; y < Height - 1; ++y) {
        pixels[y * Width + 1] = pixels[y * Width + Width - 2] = 0xFFFFFF;
    }
    return pixels;
}

int main(void) {
    const char* path = getenv("REFRESH_PROBE_LOG");
    const int log_fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_term;
    sigaction(SIGTERM, &action, NULL);

    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xlib_floor: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    if (DefaultDepth(display, screen) != 24) {
        fprintf(stderr, "xlib_floor: needs a 24-bit screen\n");
        return 1;
    }
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, Width, Height, 0,
                            BlackPixel(display, screen), BlackPixel(display, screen));
    XSelectInput(display, window, ExposureMask | StructureNotifyMask);
    XMapWindow(display, window);

    uint32_t* pixels = framed_picture();
    XImage* image =
        XCreateImage(display, visual, 24, ZPixmap, 0, (char*)pixels, Width, Height, 32, Width * 4);
    const GC gc = DefaultGC(display, screen);

    // Nothing is shown before the window is mapped.
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose) {
            break;
        }
    }
    while (!stop) {
        const long long start = now_ns();
        XPutImage(display, window, gc, image, 0, 0, 0, 0, Width, Height);
        XSync(display, False);
        log_line(log_fd, "refresh", start, now_ns(), Width, Height);
        const long long wait_start = now_ns();
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        const int ready = poll(&connection, 1, PeriodMs);
        log_line(log_fd, "wait", wait_start, now_ns(), PeriodMs, ready > 0);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
