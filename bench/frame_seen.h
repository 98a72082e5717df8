/* Whether an area of the screen shows the program's first frame: the 640 x 480 picture at
 * `scale` times, its frame line one pixel inside the edge white (nine tenths of it: a ball may
 * cover some) and at least `ball_pixels` of the mode's pixels inside neither black nor white.
 *
 * Called by the watchers of the first picture (first_picture.c on X11, shot_watch.c on a
 * Wayland compositor) on each look at the screen. `area` is the picture's top left pixel,
 * `stride` the bytes from one row to the next; a pixel is `pixel_bytes` bytes, of which the
 * first three are its colour in either order. */
#ifndef BENCH_FRAME_SEEN_H
#define BENCH_FRAME_SEEN_H

#include <stddef.h>

enum { ModeWidth = 640, ModeHeight = 480 };

/* Ball outlines in the first frame: ten circles of radius 20 to 29, a good 1 000 pixels of
 * the mode even where balls overlap. */
enum { BallPixels = 600 };

/* The scale of a window of width x height: the mode at a whole multiple, else 0 after a line
 * on standard error that `name` (the watcher's) starts. Called once, with the arguments. */
int frame_scale(const char* name, int width, int height);

int frame_seen(const unsigned char* area, size_t stride, int pixel_bytes, int scale,
               int ball_pixels);

#endif
