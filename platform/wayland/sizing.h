#pragma once
// How large the Wayland window is and how its buffer covers it, so that each pixel of the
// picture is a whole square of device pixels at every output scale. Pure; the window
// (platform/wayland/toplevel.cpp and present.cpp) asks it whenever the output, the scale or the
// compositor's configured size changes.
//
// Sizes are in surface units (what the compositor configures and places) or in device pixels
// (what the buffer holds and the output shows). A scale is in 120ths, as the compositor's
// preferred fractional scale is given: 120 is 1, 180 is 1.5.
#include <cstdint>

constexpr int32_t ScaleUnit = 120;

struct Extent {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Extent&) const = default;
};

// An output's scale from what the compositor tells of it: its mode in device pixels, the size
// of its area in surface units (xdg-output; zero when not known) and its whole scale
// (wl_output.scale, which rounds a fractional scale up). The mode over the area gives the
// fractional scale only where it rounds up to the whole scale: a compositor that lays its
// outputs out in device pixels gives an area as large as the mode at every whole scale.
int32_t OutputScale(Extent mode, Extent logical, int32_t wholeScale);

// Device pixels of `units` surface units: rounded half up, as compositors round them.
int32_t ToDevice(int32_t units, int32_t scale);
// The fewest surface units that cover `pixels` device pixels.
int32_t ToUnits(int32_t pixels, int32_t scale);

// The window's own size, in surface units, on an output of `output` device pixels: the
// largest whole multiple of the picture that fits the output, once at least.
Extent WindowUnits(Extent output, int32_t scale, Extent picture);

// The smallest the window may be, in surface units: the picture once, in device pixels.
Extent MinimumUnits(int32_t scale, Extent picture);

// The size to take for a configure of `configured` units: the window's own size where the
// compositor leaves it to the window (zero), never below the minimum.
Extent ConfiguredUnits(Extent configured, Extent own, Extent minimum);

// How a surface of `units` gets its device pixels at `scale`.
struct BufferLayout {
    Extent buffer;            // the buffer's size in pixels
    int32_t bufferScale = 1;  // wl_surface.set_buffer_scale
    bool viewport = false;    // the viewport's destination is set to `units`
    bool operator==(const BufferLayout&) const = default;
};
// A whole scale is the buffer scale; a fractional one needs the compositor's viewporter (a
// buffer of device pixels shown at the surface's size), and without one the whole scale above
// it stands in, which the compositor shrinks.
BufferLayout LayoutBuffer(Extent units, int32_t scale, bool viewporter);
