/* The first picture on the screen, seen from outside by another X client: the moment the X
 * server reports the damage after which a window of the given size shows the program's first
 * frame.
 *
 *   first_picture WIDTH HEIGHT TIMEOUT_MS [BALL_PIXELS]
 *
 * It watches the whole screen with the DAMAGE extension (a damage object on the root window,
 * which the server tells of every drawing into any window on it), prints "ready" once the
 * watch is in place, and from then on, at each damage report, looks for a viewable window of
 * WIDTH x HEIGHT among the root's children and grandchildren (a window manager's frame holds
 * the program's window) and reads that area of the screen through shared memory. When it shows the
 * frame, it prints
 *
 *   <monotonic ns of the damage report> <x> <y>
 *
 * and ends with 0: the report is read from the connection before anything else is done, so
 * the time is when the server had the picture in the screen and said so. The frame is the
 * 640 x 480 picture at WIDTH / 640 times: the frame line one pixel inside its edge white
 * (most of it: a ball may cover some) and ball outlines inside: at least BALL_PIXELS of the
 * mode's pixels neither black nor white (600 unless told; 0 for a client that draws only the
 * frame). Exit status 1 when the time runs out, 2 on a usage or display error.
 *
 * bench/run_bench.py starts it before the measured program and compares the time with the
 * program's exec (bench/exec_stamp.c). Both the program and the yardstick are seen the same
 * way, whatever way they present.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include "frame_seen.h"

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int ignore_errors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0; /* a window that went away while it was looked at */
}

/* A viewable window of width x height among the root's children and grandchildren, with its
 * place on the screen; 0 when there is none. */
static Window find_window(Display* display, Window root, int width, int height, int* x, int* y) {
    Window found = 0;
    Window parent_of, unused;
    Window* top = NULL;
    unsigned count = 0;
    if (!XQueryTree(display, root, &unused, &parent_of, &top, &count)) {
        return 0;
    }
    for (unsigned i = count; i-- > 0 && found == 0;) {
        Window* inner = NULL;
        unsigned inner_count = 0;
        Window candidates[64];
        unsigned n = 0;
        candidates[n++] = top[i];
        if (XQueryTree(display, top[i], &unused, &parent_of, &inner, &inner_count)) {
            for (unsigned k = 0; k < inner_count && n < 64; ++k) {
                candidates[n++] = inner[k];
            }
            XFree(inner);
        }
        for (unsigned k = 0; k < n && found == 0; ++k) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, candidates[k], &a) && a.map_state == IsViewable &&
                a.width == width && a.height == height && a.class == InputOutput &&
                XTranslateCoordinates(display, candidates[k], root, 0, 0, x, y, &unused)) {
                found = candidates[k];
            }
        }
    }
    XFree(top);
    return found;
}

/* The screen's area under the window, read through shared memory: one request, no pixels
 * on the connection, so that looking costs the server little while the program starts. */
typedef struct {
    XImage* image;
    XShmSegmentInfo segment;
} Grab;

static int grab_open(Display* display, Grab* grab, int width, int height) {
    int screen = DefaultScreen(display);
    grab->image = XShmCreateImage(display, DefaultVisual(display, screen),
                                  (unsigned)DefaultDepth(display, screen), ZPixmap, NULL,
                                  &grab->segment, (unsigned)width, (unsigned)height);
    if (grab->image == NULL || grab->image->bits_per_pixel != 32) {
        return 0;
    }
    grab->segment.shmid =
        shmget(IPC_PRIVATE, (size_t)grab->image->bytes_per_line * (size_t)height, IPC_CREAT | 0600);
    if (grab->segment.shmid < 0) {
        return 0;
    }
    grab->segment.shmaddr = grab->image->data = shmat(grab->segment.shmid, NULL, 0);
    grab->segment.readOnly = False;
    /* Marked for removal at once: it goes when both sides have let go of it. */
    const int attached = grab->image->data != (char*)-1 && XShmAttach(display, &grab->segment);
    XSync(display, False);
    shmctl(grab->segment.shmid, IPC_RMID, NULL);
    return attached;
}

/* Whether the screen's area at (x, y) shows the first frame at `scale` times. */
static int shows_frame(Display* display, Window root, Grab* grab, int x, int y, int scale,
                       int ball_pixels) {
    if (!XShmGetImage(display, root, grab->image, x, y, AllPlanes)) {
        return 0;
    }
    return frame_seen((const unsigned char*)grab->image->data, (size_t)grab->image->bytes_per_line,
                      4, scale, ball_pixels);
}

/* Looks at the screen at each damage report until it shows the frame or `deadline` passes;
 * prints the report's time and the window's place. The exit status. */
static int watch(Display* display, int damage_event, Damage damage, Grab* grab, int width,
                 int height, int ball_pixels, long long deadline) {
    const Window root = DefaultRootWindow(display);
    const int scale = width / ModeWidth;
    for (;;) {
        struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
        const long long left = (deadline - now_ns()) / 1000000LL;
        if (XPending(display) == 0 && (left <= 0 || poll(&fd, 1, (int)left) <= 0)) {
            fprintf(stderr, "first_picture: no frame on the screen in time\n");
            return 1;
        }
        const long long reported = now_ns();
        int damaged = 0;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            damaged |= event.type == damage_event + XDamageNotify;
        }
        if (!damaged) {
            continue;
        }
        /* Everything up to here is looked at; later drawing reports again. */
        XDamageSubtract(display, damage, None, None);
        int x = 0, y = 0;
        if (find_window(display, root, width, height, &x, &y) != 0 &&
            shows_frame(display, root, grab, x, y, scale, ball_pixels)) {
            printf("%lld %d %d\n", reported, x, y);
            return fflush(stdout) == 0 ? 0 : 2;
        }
    }
}

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: first_picture WIDTH HEIGHT TIMEOUT_MS [BALL_PIXELS]\n");
        return 2;
    }
    const int width = atoi(argv[1]), height = atoi(argv[2]);
    const long long deadline = now_ns() + atoll(argv[3]) * 1000000LL;
    const int ball_pixels = argc == 5 ? atoi(argv[4]) : BallPixels;
    const int scale = frame_scale("first_picture", width, height);
    if (scale == 0) {
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "first_picture: cannot open the display\n");
        return 2;
    }
    int damage_event, damage_error;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
        fprintf(stderr, "first_picture: the server has no DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    Grab grab;
    if (!XShmQueryExtension(display) || !grab_open(display, &grab, width, height)) {
        fprintf(stderr, "first_picture: no 32-bit shared-memory image of the screen\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    const Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);

    return watch(display, damage_event, damage, &grab, width, height, ball_pixels, deadline);
}
