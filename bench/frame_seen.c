/* The first frame's test, shared by the watchers of the first picture. */
#include "frame_seen.h"

#include <stdio.h>

int frame_scale(const char* name, int width, int height) {
    const int scale = width / ModeWidth;
    /* Division truncates, so multiplying back catches a remainder: 1300 x 960 gives scale 2, but
       1280 is not 1300. The test below 1 catches 0 x 0 and -640 x -480, which would multiply back
       exactly. */
    if (scale < 1 || width != ModeWidth * scale || height != ModeHeight * scale) {
        fprintf(stderr, "%s: %d x %d is not a whole multiple of %d x %d\n", name, width, height,
                ModeWidth, ModeHeight);
        return 0;
    }
    return scale;
}

int frame_seen(const unsigned char* area, size_t stride, int pixel_bytes, int scale,
               int ball_pixels) {
    int line = 0, line_white = 0, balls = 0;
    for (int my = 1; my <= ModeHeight - 2; ++my) {
        /* One sample per mode pixel, the top left of its scale x scale block, keeps the counts
           independent of the scale. */
        const unsigned char* row = area + (size_t)(my * scale) * stride;
        for (int mx = 1; mx <= ModeWidth - 2; ++mx) {
            const unsigned char* p = row + (size_t)(mx * scale * pixel_bytes);
            const int white = p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
            const int black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            if (mx == 1 || my == 1 || mx == ModeWidth - 2 || my == ModeHeight - 2) {
                ++line;
                line_white += white;
            } else {
                balls += !white && !black;
            }
        }
    }
    /* In integers, without rounding: the line has 2228 samples, so at least 2006 must be white. */
    return line_white * 10 >= line * 9 && balls >= ball_pixels;
}
