#pragma once
// The picture shrunk smoothly into a window smaller than it (a small tile), as the web page
// shrinks it in a small browser window: each device pixel the average of the picture's
// colours under it, by the share of it each covers. Pure; the Wayland window's present
// (platform/wayland/present.cpp) draws the whole picture with it at every refresh while the
// window is smaller than the picture, into the rectangle FitPicture gives.
#include <cstdint>
#include <vector>

#include "platform/graph/picture.h"

// Writes `view` shrunk to `area` of `out` (area no larger than the picture on either side, and
// inside `out`). `mapped` holds the palette as 0xAARRGGBB pixels; the average keeps the alpha
// byte of colour 0.
void DrawShrunk(const VideoView& view, const PixelRect& area, const MappedPalette& mapped,
                const DevicePixels& out);
