/* Loaded into the program with LD_PRELOAD: every image it puts into a window, shared or sent
 * through the connection, is one line of BALLS_PUT_LOG: "shm" or "put", then the rectangle's
 * x, y, width and height in the window; and every shared segment it asks the server to attach
 * is a line "attach". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

/* Appends n bytes to the log, where n leaves out the terminating zero. The file is opened and
   closed for each line, so no descriptor stays behind in the program under test. */
static void note_line(const char* line, int n) {
    const char* path = getenv("BALLS_PUT_LOG");
    /* Without the variable the wrappers still forward their calls; they just record nothing. */
    if (path == NULL) {
        return;
    }
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        /* A short or failed write ends the program, so a log that was opened cannot silently lack
           a line. A file that cannot be opened is passed over instead. */
        if (write(fd, line, (size_t)n) != n) {
            abort();
        }
        close(fd);
    }
}

/* The longest line, with a three-letter kind and four full-size ints, is 52 characters, so the
   buffer holds it whole and snprintf's result is the true byte count. The argument is evaluated
   before note_line starts, so the buffer is filled by then. */
static void note(const char* kind, int x, int y, int width, int height) {
    char line[80];
    note_line(line, snprintf(line, sizeof line, "%s %d %d %d %d\n", kind, x, y, width, height));
}

/* Takes the place of the library's function of the same name. RTLD_NEXT finds the next definition
   in load order, the real one, and the static pointer keeps it after the first call. */
xcb_void_cookie_t xcb_shm_attach_checked(xcb_connection_t* c, xcb_shm_seg_t shmseg, uint32_t shmid,
                                         uint8_t read_only) {
    static xcb_void_cookie_t (*real)(xcb_connection_t*, xcb_shm_seg_t, uint32_t, uint8_t);
    if (real == NULL) {
        *(void**)&real = dlsym(RTLD_NEXT, "xcb_shm_attach_checked");
    }
    /* 7 is the length of "attach" and its newline. The line is written before the request is made,
       so it records the asking and not the server's answer. */
    note_line("attach\n", 7);
    return real(c, shmseg, shmid, read_only);
}

xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                    uint16_t total_width, uint16_t total_height, uint16_t src_x,
                                    uint16_t src_y, uint16_t src_width, uint16_t src_height,
                                    int16_t dst_x, int16_t dst_y, uint8_t depth, uint8_t format,
                                    uint8_t send_event, xcb_shm_seg_t shmseg, uint32_t offset) {
    static xcb_void_cookie_t (*real)(xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t, uint16_t,
                                     uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, int16_t,
                                     int16_t, uint8_t, uint8_t, uint8_t, xcb_shm_seg_t, uint32_t);
    if (real == NULL) {
        *(void**)&real = dlsym(RTLD_NEXT, "xcb_shm_put_image");
    }
    /* Logs the source rectangle's size, since that is what lands in the window; total_width and
       total_height describe the whole shared image and may be larger. */
    note("shm", dst_x, dst_y, src_width, src_height);
    return real(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height,
                dst_x, dst_y, depth, format, send_event, shmseg, offset);
}

xcb_void_cookie_t xcb_put_image(xcb_connection_t* c, uint8_t format, xcb_drawable_t drawable,
                                xcb_gcontext_t gc, uint16_t width, uint16_t height, int16_t dst_x,
                                int16_t dst_y, uint8_t left_pad, uint8_t depth, uint32_t data_len,
                                const uint8_t* data) {
    static xcb_void_cookie_t (*real)(xcb_connection_t*, uint8_t, xcb_drawable_t, xcb_gcontext_t,
                                     uint16_t, uint16_t, int16_t, int16_t, uint8_t, uint8_t,
                                     uint32_t, const uint8_t*);
    if (real == NULL) {
        *(void**)&real = dlsym(RTLD_NEXT, "xcb_put_image");
    }
    /* Here the data is exactly the rectangle drawn, so width and height are logged as they come. */
    note("put", dst_x, dst_y, width, height);
    return real(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len,
                data);
}
