#pragma once
// A dumb buffer: memory the DRM device scans out, mapped into the program, as a framebuffer
// of 32-bit pixels (XRGB8888). The console's display (kms_window.cpp) makes one of the
// screen's size as it opens and draws the picture into it; it is destroyed at the end.
#include <cstddef>
#include <cstdint>

#include "platform/graph/picture.h"

struct DumbBuffer {
    uint32_t handle = 0;
    uint32_t framebuffer = 0;  // 0 until it is one
    DevicePixels pixels;       // the mapping; pixels is null until mapped
    size_t bytes = 0;
};

// Makes a buffer of width x height on `fd`, maps it and makes it a framebuffer. False when
// any step fails; nothing is left then.
bool CreateDumbBuffer(int fd, int32_t width, int32_t height, DumbBuffer& buffer);

// Marks `rects` of the framebuffer as changed, for drivers that send the picture on only
// when told (virtual and USB screens); a driver that shows the buffer as it is drawn refuses
// the word, which costs it a call. False when the device went away (unplugged, its driver
// unbound): every refresh asks, so that the program learns it within a frame on any driver.
bool FlushDumbBuffer(int fd, const DumbBuffer& buffer, const PixelRect* rects, size_t count);

void DestroyDumbBuffer(int fd, DumbBuffer& buffer);
