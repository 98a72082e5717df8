#include "platform/sdl/x11/shared_segment.h"

#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/sdl/x11/x_errors.h"

SharedSegment::~SharedSegment() {
    Detach();
}

bool SharedSegment::MakeMarked(size_t bytes) {
    // A signal handler may end the process (the break watchdog, a second Ctrl+C): it must not
    // come between the segment's creation and its mark, or the segment would stay.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    info_ = XShmSegmentInfo{};
    info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    bool made = info_.shmid >= 0;
    if (made) {
        info_.shmaddr = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        made = info_.shmaddr != reinterpret_cast<char*>(-1);
        shmctl(info_.shmid, IPC_RMID, nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!made) {
        info_ = XShmSegmentInfo{};
    }
    return made;
}

bool SharedSegment::Attach(Display* display, size_t bytes) {
    Detach();
    if (!MakeMarked(bytes)) {
        return false;
    }
    info_.readOnly = False;
    XErrorTrap trap(display);
    const bool attached = XShmAttach(display, &info_) != 0 && !trap.Failed();
    if (!attached) {
        shmdt(info_.shmaddr);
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
