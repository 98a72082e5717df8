#pragma once
// The picture through the X11 window's own image, for windows of 15, 16, 24 and 32-bit depth
// whose pixels are laid out by masks (TrueColor and DirectColor visuals).
//
// SDL's window surface ends every update with a round trip to the server, and the answer
// wakes the program once more every frame. The window's own image is sent the same way (in
// shared memory where the server can attach it, MIT-SHM, otherwise through the connection)
// without waiting for an answer: the server reads a shared put as it handles it, within
// milliseconds, and the image is written again only at the next frame, a pause later. An
// image written again sooner than that after its last put waits for the server first. Only
// the rectangles the kernel changed are converted and sent.
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

#include "platform/sdl/presenter.h"
#include "platform/sdl/surface_painter.h"
#include "platform/sdl/x11/shared_segment.h"

class SharedImagePresenter {
  public:
    // The presenter of `xWindow`, the X window of `sdlWindow` on `display`.
    SharedImagePresenter(SDL_Window* sdlWindow, Display* display, Window xWindow);
    ~SharedImagePresenter();
    SharedImagePresenter(const SharedImagePresenter&) = delete;
    SharedImagePresenter& operator=(const SharedImagePresenter&) = delete;

    // Makes the image width x height pixels. False when the window's visual is not one it can
    // show: nothing can be presented then.
    bool Start(int width, int height) { return MakeImage(width, height); }

    // Makes the image anew when the window's size in pixels has changed since; shows nothing
    // when it cannot be made at that size.
    bool Present(const PresentRequest& request);

  private:
    // Makes the image width x height pixels; false, and no image, when the window's visual is
    // not one it can show or the memory cannot be had.
    bool MakeImage(int width, int height);
    bool MakeSharedImage(Visual* visual, unsigned depth, int width, int height);
    bool MakeLocalImage(Visual* visual, unsigned depth, int width, int height);
    void FreeImage();
    void WaitForLastPut(int64_t now);

    SDL_Window* sdlWindow_;
    Display* display_;
    Window window_;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    SharedSegment segment_;           // the image's pixels, while the image is shared
    SDL_Surface* surface_ = nullptr;  // the image's pixels, as SDL sees them
    SurfacePainter painter_;
    unsigned long lastPut_ = 0;  // the request serial of the last shared put
    int64_t lastPutTime_ = 0;    // and when it was sent, on MonotonicNanos
};
