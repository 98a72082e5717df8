#include "platform/x11/shared_image.h"

#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The part of a PutImage request before its pixels.
constexpr size_t PutImageHeader = 24;

}  // namespace

bool SharedImage::MakeSegment(xcb_connection_t* c, size_t bytes) {
    // A signal handler may end the process (the break watchdog, a second Ctrl+C): it must not
    // come between the segment's creation and its mark, or the segment would stay.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    shmid_ = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* address = reinterpret_cast<void*>(-1);
    if (shmid_ >= 0) {
        address = shmat(shmid_, nullptr, 0);
        shmctl(shmid_, IPC_RMID, nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (address == reinterpret_cast<void*>(-1)) {
        shmid_ = -1;
        return false;
    }
    data_ = static_cast<uint8_t*>(address);
    segment_ = xcb_generate_id(c);
    attach_ = xcb_shm_attach_checked(c, segment_, static_cast<uint32_t>(shmid_), 0);
    shared_ = Sharing::Asked;
    return true;
}

bool SharedImage::Make(xcb_connection_t* c, uint8_t shmOpcode, const PixelLayout& layout,
                       uint8_t depth, int32_t width, int32_t height) {
    Free(c);
    bytesPerPixel_ = layout.bitsPerPixel / 8;
    // Rows padded to 32 bits, as every server's pixmap formats for these depths are.
    bytesPerLine_ = (width * bytesPerPixel_ + 3) / 4 * 4;
    const size_t bytes = static_cast<size_t>(bytesPerLine_) * static_cast<size_t>(height);
    depth_ = depth;
    width_ = width;
    height_ = height;
    if (shmOpcode != 0 && MakeSegment(c, bytes)) {
        return true;
    }
    data_ = static_cast<uint8_t*>(std::malloc(bytes));
    if (data_ == nullptr) {
        width_ = height_ = 0;
        return false;
    }
    return true;
}

void SharedImage::SettleSharing(xcb_connection_t* c) {
    if (shared_ != Sharing::Asked) {
        return;
    }
    xcb_generic_error_t* error = xcb_request_check(c, attach_);
    shared_ =
        error == nullptr && xcb_connection_has_error(c) == 0 ? Sharing::Attached : Sharing::None;
    std::free(error);
}

void SharedImage::Free(xcb_connection_t* c) {
    if (shmid_ >= 0) {
        SettleSharing(c);
        if (shared_ == Sharing::Attached) {
            // The server lets go of it before the program does, having read every put; once it
            // answers, the segment is gone.
            xcb_shm_detach(c, segment_);
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        }
        shmdt(data_);
    } else {
        std::free(data_);
    }
    shared_ = Sharing::None;
    shmid_ = -1;
    data_ = nullptr;
    width_ = height_ = bytesPerLine_ = 0;
}

uint32_t SharedImage::Put(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                          const PixelRect& area) {
    SettleSharing(c);
    if (xcb_connection_has_error(c) != 0) {
        return 0;  // nothing goes: the window system ends the program as it sees it
    }
    if (shared_ != Sharing::Attached) {
        return PutThroughConnection(c, drawable, gc, area);
    }
    const auto x = static_cast<int16_t>(area.x);
    const auto y = static_cast<int16_t>(area.y);
    return xcb_shm_put_image(c, drawable, gc, static_cast<uint16_t>(width_),
                             static_cast<uint16_t>(height_), static_cast<uint16_t>(area.x),
                             static_cast<uint16_t>(area.y), static_cast<uint16_t>(area.width),
                             static_cast<uint16_t>(area.height), x, y, depth_,
                             XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment_, 0)
        .sequence;
}

// As many rows a request as the server takes; each row of the area packed to 32 bits.
uint32_t SharedImage::PutThroughConnection(xcb_connection_t* c, xcb_drawable_t drawable,
                                           xcb_gcontext_t gc, const PixelRect& area) {
    const size_t rowBytes = (static_cast<size_t>(area.width) * bytesPerPixel_ + 3) / 4 * 4;
    const size_t most = static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4;
    if (most < PutImageHeader + rowBytes) {
        return 0;  // not a row fits a request (not expected of a server)
    }
    const auto rowsPerRequest = static_cast<int32_t>((most - PutImageHeader) / rowBytes);
    uint32_t sequence = 0;
    for (int32_t top = area.y; top < area.y + area.height; top += rowsPerRequest) {
        const int32_t rows = std::min(rowsPerRequest, area.y + area.height - top);
        rows_.resize(rowBytes * static_cast<size_t>(rows));
        for (int32_t r = 0; r < rows; ++r) {
            std::memcpy(rows_.data() + rowBytes * static_cast<size_t>(r),
                        data_ + static_cast<ptrdiff_t>(top + r) * bytesPerLine_ +
                            static_cast<ptrdiff_t>(area.x) * bytesPerPixel_,
                        static_cast<size_t>(area.width) * bytesPerPixel_);
        }
        sequence = xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc,
                                 static_cast<uint16_t>(area.width), static_cast<uint16_t>(rows),
                                 static_cast<int16_t>(area.x), static_cast<int16_t>(top), 0, depth_,
                                 static_cast<uint32_t>(rows_.size()), rows_.data())
                       .sequence;
    }
    return sequence;
}
