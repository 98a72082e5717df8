#pragma once
// The shared memory of the window's image (shared_image.h): a System V segment the program and
// the X server both attach (MIT-SHM). Once both hold it, it is marked for removal, so that it
// goes when both have let go of it, even if the process dies. Every resize and the end detach
// it on both sides.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>

class SharedSegment {
  public:
    SharedSegment() = default;
    ~SharedSegment();  // detaches, if attached
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    // What XShmCreateImage and XShmPutImage are given; its address is the segment's for as
    // long as this object lives.
    XShmSegmentInfo* Info() { return &info_; }

    // Makes a segment of `bytes` and has both sides attach it. False when it cannot be had or
    // the server cannot attach it (a display on another machine); nothing is left then.
    bool Attach(Display* display, size_t bytes);

    // The server lets go of the segment, then the program: the segment is gone. Does nothing
    // when none is attached.
    void Detach();

    bool Attached() const { return display_ != nullptr; }
    char* Address() const { return info_.shmaddr; }

  private:
    XShmSegmentInfo info_{};
    Display* display_ = nullptr;  // set while both sides hold the segment
};
