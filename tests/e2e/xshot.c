/* A screenshot of the whole screen that says when it was taken: writes the root window as a
 * binary PPM on standard output, and on standard error the wall-clock times (seconds since the
 * epoch) just before the server was asked for the pixels and just after they came, so the
 * picture is the screen at some moment between the two. Usage: xshot (on $DISPLAY). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <time.h>

static double Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* The 8-bit value of the field `mask` of `pixel`. */
static unsigned Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        ++shift;
    }
    const unsigned long top = mask >> shift;
    return (unsigned)(((pixel & mask) >> shift) * 255 / top);
}

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "xshot: cannot open the display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    const double before = Now();
    XImage* image = XGetImage(display, root, 0, 0, (unsigned)attributes.width,
                              (unsigned)attributes.height, AllPlanes, ZPixmap);
    const double after = Now();
    if (image == NULL) {
        fprintf(stderr, "xshot: no image of the screen\n");
        return 1;
    }
    const Visual* visual = attributes.visual;
    printf("P6\n%d %d\n255\n", image->width, image->height);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            putchar((int)Channel(pixel, visual->red_mask));
            putchar((int)Channel(pixel, visual->green_mask));
            putchar((int)Channel(pixel, visual->blue_mask));
        }
    }
    fprintf(stderr, "%.6f %.6f\n", before, after);
    XDestroyImage(image);
    XCloseDisplay(display);
    return fflush(stdout) == 0 ? 0 : 1;
}
