#include "platform/sdl/x11/shared_segment.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/sdl/x11/x_errors.h"

SharedSegment::~SharedSegment() {
    Detach();
}

bool SharedSegment::Attach(Display* display, size_t bytes) {
    Detach();
    info_ = XShmSegmentInfo{};
    info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (info_.shmid < 0) {
        return false;
    }
    info_.shmaddr = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
    info_.readOnly = False;
    bool attached = false;
    if (info_.shmaddr != reinterpret_cast<char*>(-1)) {
        XErrorTrap trap(display);
        attached = XShmAttach(display, &info_) != 0 && !trap.Failed();
        if (!attached) {
            shmdt(info_.shmaddr);
        }
    }
    // Gone once both sides have let go of it, even if the process dies.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (!attached) {
        info_ = XShmSegmentInfo{};
        return false;
    }
    display_ = display;
    return true;
}

void SharedSegment::Detach() {
    if (display_ == nullptr) {
        return;
    }
    XShmDetach(display_, &info_);
    XSync(display_, False);  // the server lets go of it before it goes
    shmdt(info_.shmaddr);
    info_ = XShmSegmentInfo{};
    display_ = nullptr;
}
