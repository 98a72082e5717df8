#pragma once
// How large the Wayland window is and how its buffer covers it, so that each pixel of the
// picture is a whole square of device pixels at every output scale. Pure; the window
// (platform/wayland/toplevel.cpp and present.cpp) asks it whenever the output, the scale or the
// compositor's configured size changes: TakeConfigure for each configure, then FitArea,
// WindowUnits, ConfiguredUnits and LayoutBuffer; DamageRect for each rectangle it commits.
//
// Sizes are in surface units (what the compositor configures and places) or in device pixels
// (what the buffer holds and the output shows). A scale is in 120ths, as the compositor's
// preferred fractional scale is given: 120 is 1, 180 is 1.5.
#include <cstdint>

#include "platform/graph/picture.h"

constexpr int32_t ScaleUnit = 120;
// The most device pixels a buffer has on a side, and the largest scale taken: whatever a
// compositor tells, the window's buffer stays one that can be had and drawn within a frame.
constexpr int32_t LargestSide = 8192;
constexpr int32_t LargestScale = 16 * ScaleUnit;

struct Extent {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Extent&) const = default;
};

// A scale as the compositor tells it, within 1 and LargestScale.
int32_t ClampScale(int64_t scale);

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
// The fewest surface units that cover `pixels` device pixels and are themselves a whole number
// of device pixels at `scale` (at 1.5 an even number of units), where such units come at most
// every eight.
int32_t WholeUnits(int32_t pixels, int32_t scale);

// The device pixels a window's picture may take on an output of `output` device pixels: within
// the compositor's bounds for the window (surface units; zero where not told) and without the
// window's own frame (`frame`, the surface units libdecor's title bar and borders add).
Extent FitArea(Extent output, Extent bounds, Extent frame, int32_t scale);

// The window's own size, in surface units, for an area of `area` device pixels: the largest
// whole multiple of the picture that fits it, once at least, in whole device pixels.
Extent WindowUnits(Extent area, int32_t scale, Extent picture);

// The smallest the window asks to be, in surface units: the picture once, in device pixels.
Extent MinimumUnits(int32_t scale, Extent picture);

// What the window keeps of the compositor's configures.
struct Configures {
    Extent imposed;           // the compositor's size; zero where it leaves the size to the window
    Extent windowed;          // `imposed` as it was before full screen
    bool fullScreen = false;  // as last configured
    bool floating = true;
};
// Takes a configure of `size` (zero where left to the window). `floating` when no state binds
// the size (maximized, full screen, tiled); `committed` the surface's size as last committed.
// A floating window's configure of the size it committed is the compositor's echo, not news;
// leaving full screen, a floating window returns to the size it had before.
void TakeConfigure(Configures& kept, Extent size, bool fullScreen, bool floating, Extent committed);
// The window's scale changed (it moved to an output of another): a floating window's size,
// or the one full screen returns to, was in units of the old scale, and the window takes its
// own at the new one. (mutter suggests a size for the new output before the window is on it.)
void TakeScaleChange(Configures& kept);

// The surface's size: the compositor's where it imposes one, else the window's own; at least
// a unit and at most LargestSide device pixels on a side. Smaller than the picture, the
// picture is shrunk to fit (FitPicture).
Extent ConfiguredUnits(Extent imposed, Extent own, int32_t scale);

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

// The buffer damage to send for device pixels `changed` of a buffer laid out as `layout`: whole
// surface units at a whole buffer scale, since a compositor may round damage inward to units.
// Clipped to the buffer. (Where a viewport scales, the window damages the whole buffer.)
PixelRect DamageRect(const PixelRect& changed, const BufferLayout& layout);
