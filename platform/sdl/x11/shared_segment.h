#pragma once
// The shared memory of the window's image (shared_image.h): a System V segment the program and
// the X server both attach (MIT-SHM).
//
// No segment outlives the process, however it ends: the segment is marked for removal as soon
// as the program has attached it, before the server is asked to attach it too (Linux lets a
// marked segment be attached while it is still held), so the kernel removes it once the last
// side lets go. A server that stops answering before its attach, a break that the watchdog
// ends from a signal handler, a crash: nothing is left behind. Every resize and the end
// detach it on both sides.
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
    // Makes the segment, attaches it here and marks it for removal, with no signal handled in
    // between. False, and no segment, when any step fails.
    bool MakeMarked(size_t bytes);

    XShmSegmentInfo info_{};
    Display* display_ = nullptr;  // set while both sides hold the segment
};
