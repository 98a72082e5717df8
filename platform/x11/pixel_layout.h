#pragma once
// The picture in the X server's own pixels: the window's image (shared_image.h) is drawn in
// the layout of the window's visual (16, 24 or 32 bits a pixel, each colour where its mask
// says, in the server's byte order), so that the server copies it as it is. The program
// converts every pixel itself, through a palette mapped once. Pure.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/graph/picture.h"

// A TrueColor or DirectColor visual's pixels in an image, as the connection's set-up and the
// visual describe them.
struct PixelLayout {
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    int32_t bitsPerPixel = 0;           // 16, 24 or 32
    bool mostSignificantFirst = false;  // the server's image byte order
};

// The layout for a visual's masks, depth and bits per pixel; none when the program cannot
// write such pixels (fewer than 15 bits of depth, a mask that is not one run of bits, masks
// that overlap or do not fit the pixel).
std::optional<PixelLayout> LayoutOf(uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                                    int32_t depth, int32_t bitsPerPixel, bool mostSignificantFirst);

// The colour as a pixel of `layout` (each 8-bit channel rounded to its mask's width), as a
// number in the machine's own order.
uint32_t PixelOf(const PixelLayout& layout, Rgb colour);

// Rows of pixels of a layout in memory: an X image in ZPixmap format.
struct ImageRows {
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerLine = 0;
};

// Draws the window's device pixels `area` (inside the image) of `view` placed at `place`:
// the picture where it is, black around it. `row` is scratch space the caller keeps from call
// to call.
class PixelPainter {
  public:
    // For `layout`, showing `palette`.
    PixelPainter(const PixelLayout& layout, const Palette& palette);

    void Paint(const VideoView& view, const Placement& place, const PixelRect& area,
               const ImageRows& image);

  private:
    void PaintPicture(const VideoView& view, const Placement& place, const PixelRect& area,
                      const ImageRows& image);
    void Fill(const PixelRect& area, const ImageRows& image);
    // Writes `count` pixels of `values` (the machine's order) at `out` in the server's bytes.
    void Pack(const uint32_t* values, int32_t count, uint8_t* out) const;

    PixelLayout layout_;
    int32_t bytes_ = 4;
    bool native_ = true;  // 32-bit pixels in the machine's own byte order
    MappedPalette mapped_{};
    uint32_t black_ = 0;
    std::vector<uint32_t> row_;
};
