#pragma once
// What a presenter is asked to show. A presenter is one way of showing video memory in the
// SDL window, the cheapest that works on the display: the X11 window's own shared image
// (x11/shared_image.h), SDL's window surface (surface_presenter.h) or an SDL renderer
// (renderer_presenter.h). The window (window.cpp) makes one when it opens and asks it to
// present at each refresh, expose and resize, through its `bool Present(const
// PresentRequest&)`: it shows what the request asks, or more where it needs to (a new surface
// holds nothing yet), and answers false when it showed nothing, so that the next request is
// for the whole. The three are alternatives of one variant, not a class hierarchy: the
// sanitizer build checks every access to a polymorphic object against its type, which it
// cannot do while the program starts with few file descriptors left.
//
// Video memory is expanded through the palette and scaled by a whole multiple, centred, with
// black bars around it.
#include <span>

#include "platform/graph/picture.h"

// What one present is to show.
struct PresentRequest {
    VideoView view;
    // What the kernel changed since the last refresh (empty between refreshes).
    std::span<const PixelRect> changed;
    // Draw and send everything, borders included: after the window was opened, resized or
    // switched to or from full screen, and after a present that showed nothing.
    bool whole = false;
    // Send the whole window again as the last present left it: after an expose.
    bool resend = false;
};
