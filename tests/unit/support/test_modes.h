#pragma once
// Modes for the kernel and driver-file tests: the standard palette with any adapter, mode
// number and aspect figure.
#include "platform/graph/standard_mode.h"

inline VideoMode Mode(uint8_t adapter, uint8_t number, uint16_t w, uint16_t h, uint16_t colors,
                      uint16_t aspect) {
    VideoMode m = StandardMode(w, h, colors);
    m.adapter = adapter;
    m.number = number;
    m.aspect = aspect;
    return m;
}
