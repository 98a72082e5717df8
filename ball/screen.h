#pragma once
// The few graphics-kernel calls a ball makes. The kernel (graph.h) provides them in the
// program; the ball model's tests link a memory screen instead.
#include <cstdint>

// Largest x and y pixel coordinate of the current mode (639 and 479 on VGA).
int16_t GetMaxX();
int16_t GetMaxY();

// Makes colour c the current drawing colour.
void SetColor(uint16_t c);

// Outline of an ellipse centred on (x, y): horizontal radius r, vertical radius
// r * aspect / 10000. One pixel wide, current colour, clipped to the screen. The same
// arguments always give the same pixel set.
void Circle(int16_t x, int16_t y, uint16_t r);
