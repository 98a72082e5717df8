/* A library loaded into a program with LD_PRELOAD that writes a line for every window refresh
 * and every event wait the program makes through SDL, timed on the monotonic clock, into the
 * file named by REFRESH_PROBE_LOG. Without that variable it only passes the calls on.
 *
 * One line per call, written with a single write(2) as the call returns, so a reader can
 * follow the file while the program runs:
 *
 *   refresh <start ns> <end ns> <width> <height>    SDL_UpdateWindowSurface(Rects),
 *                                                   SDL_RenderPresent, SDL_GL_SwapWindow
 *   put <start ns> <end ns> <width> <height>        XShmPutImage, XPutImage and
 *                                                   xcb_shm_put_image made by the
 *                                                   program itself, not inside those SDL
 *                                                   calls; the image's size. The puts one
 *                                                   after another make one line, from the
 *                                                   first's start to the last's end, written
 *                                                   as the next other call begins.
 *   wait <start ns> <end ns> <timeout ms> <result>  SDL_WaitEventTimeout (-1: SDL_WaitEvent)
 *   poll <start ns> <end ns> <timeout ns> <result>  ppoll (-1: no timeout), the program's own
 *                                                   wait on the display connection; poll
 *                                                   with a timeout other than 0 made by the
 *                                                   program itself (its Wayland client's wait)
 *   put <start ns> <end ns> 0 0                     wl_display_flush made by the program
 *                                                   itself: what its Wayland client sends
 *                                                   goes out there (the window's size is
 *                                                   the compositor's to say)
 *   sleep <start ns> <end ns> <until ns> <clock>    clock_nanosleep, nanosleep (clock -1);
 *                                                   until: the time asked for, when it is on
 *                                                   the monotonic clock, else -1
 *
 * The sizes are the window's (the renderer's output for SDL_RenderPresent). Only calls made
 * from one library or program into another are seen: SDL's calls among its own functions do
 * not go through here, its calls into the C library do.
 */
#define _GNU_SOURCE
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <xcb/shm.h>

static int log_fd = -1;
/* Set while an SDL refresh runs: the puts it makes are its own. */
static __thread int in_sdl_refresh = 0;

/* The program's own code, where its loadable segments lie: calls from there are the
 * program's, calls from the libraries it loads are not. */
enum { MaxSegments = 16 };
static uintptr_t own_start[MaxSegments], own_end[MaxSegments];
static int own_segments = 0;

static int note_program(struct dl_phdr_info* info, size_t size, void* data) {
    (void)size;
    (void)data;
    for (int i = 0; i < info->dlpi_phnum && own_segments < MaxSegments; ++i) {
        const ElfW(Phdr)* h = &info->dlpi_phdr[i];
        if (h->p_type == PT_LOAD && (h->p_flags & PF_X) != 0) {
            own_start[own_segments] = info->dlpi_addr + h->p_vaddr;
            own_end[own_segments++] = info->dlpi_addr + h->p_vaddr + h->p_memsz;
        }
    }
    return 1; /* the program comes first */
}

static int called_by_program(const void* from) {
    const uintptr_t at = (uintptr_t)from;
    for (int i = 0; i < own_segments; ++i) {
        if (at >= own_start[i] && at < own_end[i]) {
            return 1;
        }
    }
    return 0;
}

__attribute__((constructor)) static void probe_open(void) {
    const char* path = getenv("REFRESH_PROBE_LOG");
    if (path != NULL && *path != '\0') {
        log_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    }
    dl_iterate_phdr(note_program, NULL);
}

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void put_line(const char* kind, long long start, long long end, long long a, long long b) {
    if (log_fd < 0) {
        return;
    }
    char line[128];
    const int n = snprintf(line, sizeof line, "%s %lld %lld %lld %lld\n", kind, start, end, a, b);
    if (n > 0 && write(log_fd, line, (size_t)n) < 0) {
        log_fd = -1;
    }
}

/* The run of puts not written yet: one line for the lot, so that logging costs the same
 * however many rectangles a present sends. */
static long long puts_start = -1, puts_end, puts_width, puts_height;

static void flush_puts(void) {
    if (puts_start >= 0) {
        put_line("put", puts_start, puts_end, puts_width, puts_height);
        puts_start = -1;
    }
}

static void add_put(long long start, long long end, int width, int height) {
    if (puts_start < 0) {
        puts_start = start;
    }
    puts_end = end;
    puts_width = width;
    puts_height = height;
}

/* The next definition of `name` after this library, looked up once. */
#define NEXT(type, name)                                      \
    static type next_##name = NULL;                           \
    if (next_##name == NULL) {                                \
        next_##name = (type)dlsym(RTLD_NEXT, #name);          \
        if (next_##name == NULL) {                            \
            fprintf(stderr, "refresh_probe: no " #name "\n"); \
            abort();                                          \
        }                                                     \
    }

typedef void (*GetWindowSizeFn)(SDL_Window*, int*, int*);

static void window_size(SDL_Window* window, int* w, int* h) {
    NEXT(GetWindowSizeFn, SDL_GetWindowSize);
    *w = 0;
    *h = 0;
    next_SDL_GetWindowSize(window, w, h);
}

typedef int (*UpdateWindowSurfaceFn)(SDL_Window*);

int SDL_UpdateWindowSurface(SDL_Window* window) {
    flush_puts();
    NEXT(UpdateWindowSurfaceFn, SDL_UpdateWindowSurface);
    const long long start = now_ns();
    ++in_sdl_refresh;
    const int result = next_SDL_UpdateWindowSurface(window);
    --in_sdl_refresh;
    const long long end = now_ns();
    int w, h;
    window_size(window, &w, &h);
    put_line("refresh", start, end, w, h);
    return result;
}

typedef int (*UpdateWindowSurfaceRectsFn)(SDL_Window*, const SDL_Rect*, int);

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    flush_puts();
    NEXT(UpdateWindowSurfaceRectsFn, SDL_UpdateWindowSurfaceRects);
    const long long start = now_ns();
    ++in_sdl_refresh;
    const int result = next_SDL_UpdateWindowSurfaceRects(window, rects, count);
    --in_sdl_refresh;
    const long long end = now_ns();
    int w, h;
    window_size(window, &w, &h);
    put_line("refresh", start, end, w, h);
    return result;
}

typedef void (*RenderPresentFn)(SDL_Renderer*);
typedef int (*GetRendererOutputSizeFn)(SDL_Renderer*, int*, int*);

void SDL_RenderPresent(SDL_Renderer* renderer) {
    flush_puts();
    NEXT(RenderPresentFn, SDL_RenderPresent);
    NEXT(GetRendererOutputSizeFn, SDL_GetRendererOutputSize);
    const long long start = now_ns();
    ++in_sdl_refresh;
    next_SDL_RenderPresent(renderer);
    --in_sdl_refresh;
    const long long end = now_ns();
    int w = 0, h = 0;
    next_SDL_GetRendererOutputSize(renderer, &w, &h);
    put_line("refresh", start, end, w, h);
}

typedef void (*GLSwapWindowFn)(SDL_Window*);

void SDL_GL_SwapWindow(SDL_Window* window) {
    flush_puts();
    NEXT(GLSwapWindowFn, SDL_GL_SwapWindow);
    const long long start = now_ns();
    next_SDL_GL_SwapWindow(window);
    const long long end = now_ns();
    int w, h;
    window_size(window, &w, &h);
    put_line("refresh", start, end, w, h);
}

typedef Bool (*ShmPutImageFn)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int,
                              unsigned int, Bool);

Bool XShmPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int sx, int sy, int dx,
                  int dy, unsigned int width, unsigned int height, Bool send_event) {
    NEXT(ShmPutImageFn, XShmPutImage);
    const long long start = now_ns();
    const Bool result =
        next_XShmPutImage(display, drawable, gc, image, sx, sy, dx, dy, width, height, send_event);
    if (in_sdl_refresh == 0) {
        add_put(start, now_ns(), image->width, image->height);
    }
    return result;
}

typedef int (*PutImageFn)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned int,
                          unsigned int);

int XPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int sx, int sy, int dx,
              int dy, unsigned int width, unsigned int height) {
    NEXT(PutImageFn, XPutImage);
    const long long start = now_ns();
    const int result = next_XPutImage(display, drawable, gc, image, sx, sy, dx, dy, width, height);
    if (in_sdl_refresh == 0) {
        add_put(start, now_ns(), image->width, image->height);
    }
    return result;
}

typedef xcb_void_cookie_t (*XcbShmPutImageFn)(xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t,
                                              uint16_t, uint16_t, uint16_t, uint16_t, uint16_t,
                                              uint16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t,
                                              xcb_shm_seg_t, uint32_t);

/* A client of its own on XCB puts its shared image this way; the total size is the image's. */
xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                    uint16_t total_width, uint16_t total_height, uint16_t src_x,
                                    uint16_t src_y, uint16_t src_width, uint16_t src_height,
                                    int16_t dst_x, int16_t dst_y, uint8_t depth, uint8_t format,
                                    uint8_t send_event, xcb_shm_seg_t shmseg, uint32_t offset) {
    NEXT(XcbShmPutImageFn, xcb_shm_put_image);
    const long long start = now_ns();
    const xcb_void_cookie_t result =
        next_xcb_shm_put_image(c, drawable, gc, total_width, total_height, src_x, src_y, src_width,
                               src_height, dst_x, dst_y, depth, format, send_event, shmseg, offset);
    if (in_sdl_refresh == 0) {
        add_put(start, now_ns(), total_width, total_height);
    }
    return result;
}

typedef int (*WaitEventTimeoutFn)(SDL_Event*, int);

int SDL_WaitEventTimeout(SDL_Event* event, int timeout) {
    flush_puts();
    NEXT(WaitEventTimeoutFn, SDL_WaitEventTimeout);
    const long long start = now_ns();
    const int result = next_SDL_WaitEventTimeout(event, timeout);
    put_line("wait", start, now_ns(), timeout, result);
    return result;
}

typedef int (*WaitEventFn)(SDL_Event*);

int SDL_WaitEvent(SDL_Event* event) {
    flush_puts();
    NEXT(WaitEventFn, SDL_WaitEvent);
    const long long start = now_ns();
    const int result = next_SDL_WaitEvent(event);
    put_line("wait", start, now_ns(), -1, result);
    return result;
}

typedef int (*PpollFn)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);

int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout, const sigset_t* mask) {
    flush_puts();
    NEXT(PpollFn, ppoll);
    const long long start = now_ns();
    const int result = next_ppoll(fds, count, timeout, mask);
    const long long asked =
        timeout == NULL ? -1 : (long long)timeout->tv_sec * 1000000000LL + timeout->tv_nsec;
    put_line("poll", start, now_ns(), asked, result);
    return result;
}

typedef int (*PollFn)(struct pollfd*, nfds_t, int);

int poll(struct pollfd* fds, nfds_t count, int timeout) {
    NEXT(PollFn, poll);
    if (timeout == 0 || !called_by_program(__builtin_return_address(0))) {
        return next_poll(fds, count, timeout);
    }
    flush_puts();
    const long long start = now_ns();
    const int result = next_poll(fds, count, timeout);
    put_line("poll", start, now_ns(), timeout < 0 ? -1 : timeout * 1000000LL, result);
    return result;
}

/* Only the name is needed: the probe does not link the Wayland library. */
struct wl_display;
typedef int (*DisplayFlushFn)(struct wl_display*);

int wl_display_flush(struct wl_display* display) {
    NEXT(DisplayFlushFn, wl_display_flush);
    if (!called_by_program(__builtin_return_address(0))) {
        return next_wl_display_flush(display);
    }
    const long long start = now_ns();
    const int result = next_wl_display_flush(display);
    if (puts_start < 0) {
        puts_start = start;
    }
    puts_end = now_ns();
    puts_width = 0;
    puts_height = 0;
    return result;
}

typedef int (*ClockNanosleepFn)(clockid_t, int, const struct timespec*, struct timespec*);

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remain) {
    flush_puts();
    NEXT(ClockNanosleepFn, clock_nanosleep);
    const long long start = now_ns();
    const int result = next_clock_nanosleep(clock, flags, request, remain);
    const long long asked = (long long)request->tv_sec * 1000000000LL + request->tv_nsec;
    long long until = -1;
    if (clock == CLOCK_MONOTONIC) {
        until = (flags & TIMER_ABSTIME) ? asked : start + asked;
    }
    put_line("sleep", start, now_ns(), until, clock);
    return result;
}

typedef int (*NanosleepFn)(const struct timespec*, struct timespec*);

int nanosleep(const struct timespec* request, struct timespec* remain) {
    flush_puts();
    NEXT(NanosleepFn, nanosleep);
    const long long start = now_ns();
    const int result = next_nanosleep(request, remain);
    const long long asked = (long long)request->tv_sec * 1000000000LL + request->tv_nsec;
    put_line("sleep", start, now_ns(), start + asked, -1);
    return result;
}
