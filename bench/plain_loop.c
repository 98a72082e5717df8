/* The replay's anchor and floor: the ten balls' simulation as one plain C loop, with the
 * same starting scene, wall rule, collisions and double arithmetic as the program, and no
 * drawing at all. It prints the state after the last frame in the replay's line format, so
 * that the work cannot be optimised away and the harness can check that both computed the
 * same run:
 *
 *   plain_loop FRAMES      prints "FRAMES X Y DX DY ..." for balls 1 to 10
 *
 * The screen is the 640 x 480 mode with 16 colours. Built as it is (plain_loop), it takes the
 * distance as it is defined, the rounded square root; built with COMPARE_SQUARES
 * (square_loop), it compares the squared distance with the radii's sum as the program does,
 * the least work that gives the same frames. bench/run_bench.py compares the CPU time of both
 * with that of `balls-trace --frames FRAMES --every 0`.
 */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { Count = 10, MaxX = 639, MaxY = 479, MaxColor = 15 };

typedef struct {
    int16_t x, y;
    uint16_t r;
    int8_t dx, dy;
    uint8_t checked_by[32]; /* ball k: bit k % 8 of byte k / 8 */
} Ball;

static Ball balls[Count + 1]; /* 1 to Count */

/* 4 pi as the nearest value with a 40-bit significand. */
static const double four_pi = 0x1.921fb54442p+3;

static uint32_t seed = 0;

static uint16_t random_below(uint16_t n) {
    seed = seed * 134775813u + 1u;
    return (uint16_t)(((uint64_t)seed * n) >> 32);
}

static int16_t wrap16(int32_t v) {
    return (int16_t)(uint16_t)v;
}

static int8_t wrap8(int32_t v) {
    return (int8_t)(uint8_t)v;
}

static int32_t round_half_away(double v) {
    return (int32_t)round(v);
}

static void move(Ball* b) {
    b->x = wrap16(b->x + b->dx);
    b->y = wrap16(b->y + b->dy);
}

static void check_walls(Ball* b) {
    const int32_t r = b->r;
    if (b->x + r >= MaxX - 1 || b->x - r <= 1) {
        b->dx = wrap8(-b->dx);
        b->x = wrap16(b->x + b->dx);
    }
    if (b->y + r >= MaxY - 1 || b->y - r <= 1) {
        b->dy = wrap8(-b->dy);
        b->y = wrap16(b->y + b->dy);
    }
}

static double mass(const Ball* b) {
    const double r = b->r;
    return ((r * four_pi) * r) * r / 3;
}

/* Whether the rounded distance between the centres has reached s. */
static int apart(const Ball* a, const Ball* b, int32_t s) {
#ifdef COMPARE_SQUARES
    const int64_t dy = (int64_t)a->y - b->y;
    const int64_t dx = (int64_t)a->x - b->x;
    return s == 0 || dy * dy + dx * dx > (int64_t)s * s - s;
#else
    const double dy = (double)a->y - (double)b->y;
    const double dx = (double)a->x - (double)b->x;
    return round_half_away(sqrt(dy * dy + dx * dx)) >= s;
#endif
}

static void collide(Ball* a, Ball* b) {
    const double m1 = mass(a), m2 = mass(b), sum = m1 + m2;
    const double v1x = a->dx, v1y = a->dy, v2x = b->dx, v2y = b->dy;
    a->dx = wrap8(round_half_away(((m1 - m2) * v1x + (2 * m2) * v2x) / sum));
    a->dy = wrap8(round_half_away(((m1 - m2) * v1y + (2 * m2) * v2y) / sum));
    b->dx = wrap8(round_half_away(((m2 - m1) * v2x + (2 * m1) * v1x) / sum));
    b->dy = wrap8(round_half_away(((m2 - m1) * v2y + (2 * m1) * v1y) / sum));
}

/* What one separation round reads and changes of a pair. */
typedef struct {
    int16_t ax, ay, bx, by;
    int8_t adx, ady, bdx, bdy;
} Pair;

static Pair save(const Ball* a, const Ball* b) {
    Pair p = {a->x, a->y, b->x, b->y, a->dx, a->dy, b->dx, b->dy};
    return p;
}

static void restore(Ball* a, Ball* b, Pair p) {
    a->x = p.ax, a->y = p.ay, b->x = p.bx, b->y = p.by;
    a->dx = p.adx, a->dy = p.ady, b->dx = p.bdx, b->dy = p.bdy;
}

static int same(Pair p, Pair q) {
    return p.ax == q.ax && p.ay == q.ay && p.bx == q.bx && p.by == q.by && p.adx == q.adx &&
           p.ady == q.ady && p.bdx == q.bdx && p.bdy == q.bdy;
}

static Pair next(Ball* a, Ball* b, Pair p) {
    restore(a, b, p);
    check_walls(a);
    move(a);
    check_walls(b);
    move(b);
    return save(a, b);
}

/* Separation rounds until the rounded distance reaches s; a pair that cycles without parting
 * stops at the first repeated state (Brent's cycle search), as the program does. */
static void separate(Ball* a, Ball* b, int32_t s) {
    const Pair start = save(a, b);
    Pair tortoise = start, hare = start;
    int64_t power = 1, lambda = 0;
    for (;;) {
        hare = next(a, b, hare);
        if (apart(a, b, s)) {
            return;
        }
        ++lambda;
        if (same(hare, tortoise)) {
            break;
        }
        if (lambda == power) {
            tortoise = hare;
            power *= 2;
            lambda = 0;
        }
    }
    Pair ahead = start, behind = start;
    for (int64_t k = 0; k < lambda; ++k) {
        ahead = next(a, b, ahead);
    }
    while (!same(ahead, behind)) {
        ahead = next(a, b, ahead);
        behind = next(a, b, behind);
    }
    restore(a, b, ahead);
}

static void check_collisions(int i) {
    Ball* a = &balls[i];
    for (int j = 1; j <= Count; ++j) {
        if (j == i || (a->checked_by[j / 8] >> (j % 8)) & 1) {
            continue;
        }
        Ball* b = &balls[j];
        b->checked_by[i / 8] |= (uint8_t)(1u << (i % 8));
        const int32_t s = (uint16_t)(b->r + a->r);
        if (!apart(a, b, s)) {
            collide(a, b);
            separate(a, b, s);
        }
    }
}

int main(int argc, char** argv) {
    char* end = NULL;
    const long frames = argc == 2 ? strtol(argv[1], &end, 10) : -1;
    if (frames < 0 || end == argv[1] || *end != '\0') {
        fprintf(stderr, "usage: plain_loop FRAMES\n");
        return 2;
    }

    for (int i = 1; i <= Count; ++i) {
        const uint16_t r = (uint16_t)(random_below(10) + 20);
        const int32_t x = r + 1 + random_below((uint16_t)(MaxX - 2 * r));
        const int32_t y = r + 1 + random_below((uint16_t)(MaxY - 2 * r));
        random_below(MaxColor - 1); /* the colour: nothing is drawn */
        const int32_t dx = random_below(15) - 7;
        const int32_t dy = random_below(12) - 6;
        balls[i].x = (int16_t)x;
        balls[i].y = (int16_t)y;
        balls[i].r = r;
        balls[i].dx = (int8_t)dx;
        balls[i].dy = (int8_t)dy;
    }

    for (long frame = 0; frame < frames; ++frame) {
        for (int i = 1; i <= Count; ++i) {
            move(&balls[i]);
            check_walls(&balls[i]);
            check_collisions(i);
        }
        for (int i = 1; i <= Count; ++i) {
            memset(balls[i].checked_by, 0, sizeof balls[i].checked_by);
        }
    }

    printf("%ld", frames);
    for (int i = 1; i <= Count; ++i) {
        printf(" %d %d %d %d", balls[i].x, balls[i].y, balls[i].dx, balls[i].dy);
    }
    printf("\n");
    return fflush(stdout) == 0 ? 0 : 1;
}
