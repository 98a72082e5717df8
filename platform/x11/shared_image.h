#pragma once
// The window's image: its pixels in the server's own layout, as large as the window, sent a
// rectangle at a time. In memory shared with the server (MIT-SHM) where it can attach it, so
// that a put sends only its rectangle's place; otherwise through the connection
// (xcb_put_image), as on a display of another machine or in another IPC namespace.
//
// No segment outlives the process, however it ends: it is marked for removal as soon as the
// program has attached it, before the server is asked to attach it too (Linux lets a marked
// segment be attached while it is held), so the kernel removes it once the last side lets go.
// A server that stops answering before its attach, a break that the watchdog ends from a signal
// handler, a crash: nothing is left behind. Every resize and the end detach it on both sides.
//
// The present (present.cpp) makes it at the window's size, draws into Rows and puts what it
// drew; a new size makes it anew.
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "platform/graph/picture.h"
#include "platform/x11/pixel_layout.h"

class SharedImage {
  public:
    SharedImage() = default;
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;

    // Makes the image width x height pixels of `layout` and `depth`: shared where `shmOpcode`
    // says the server has the extension, else in the program's memory. False, and no image,
    // when the memory cannot be had.
    bool Make(xcb_connection_t* c, uint8_t shmOpcode, const PixelLayout& layout, uint8_t depth,
              int32_t width, int32_t height);
    // Lets go of it on both sides. The connection may be broken.
    void Free(xcb_connection_t* c);

    bool Made() const { return data_ != nullptr; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    ImageRows Rows() const { return {data_, width_, height_, bytesPerLine_}; }

    // Sends `area` (inside the image) of the window's image to the same place of `drawable`.
    // The sequence number of the (last) request that carries it.
    uint32_t Put(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                 const PixelRect& area);

  private:
    bool MakeSegment(xcb_connection_t* c, size_t bytes);
    // Waits for the server's answer to the attach, the first time: a segment it cannot attach
    // is plain memory, sent through the connection.
    void SettleSharing(xcb_connection_t* c);
    uint32_t PutThroughConnection(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                  const PixelRect& area);

    enum class Sharing { None, Asked, Attached };
    Sharing shared_ = Sharing::None;
    xcb_void_cookie_t attach_{};
    int shmid_ = -1;  // while the program holds the segment
    xcb_shm_seg_t segment_ = 0;
    uint8_t* data_ = nullptr;  // the segment, or memory of the program's own
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bytesPerLine_ = 0;
    int32_t bytesPerPixel_ = 4;
    uint8_t depth_ = 24;
    std::vector<uint8_t> rows_;  // one request's rows, for a put through the connection
};
