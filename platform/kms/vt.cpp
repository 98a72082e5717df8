#include "platform/kms/vt.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>

namespace {

// The console's switch requests, as VT_PROCESS sends them: from the kernel itself.
constexpr int LeaveSignal = SIGUSR1;
constexpr int ReturnSignal = SIGUSR2;
constexpr uint8_t LeaveByte = 'L';
constexpr uint8_t ReturnByte = 'R';

// The console as the program found it, and what it took: plain data, read by GiveBackVt in
// a signal handler too.
struct Taken {
    int fd = -1;
    int switchRead = -1;
    int switchWrite = -1;
    int keyboardMode = 0;
    int screenMode = 0;
    vt_mode switching{};
    termios terminal{};
    struct sigaction leaveAction {};
    struct sigaction returnAction {};
};
Taken taken;
std::atomic<bool> isTaken{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used in signal handlers");

void OnSwitch(int signal, siginfo_t* info, void*) {
    // Only the console's own requests: the same signal from another process (kill -USR1)
    // would have the program let go of a screen nobody asked for.
    if (info->si_code != SI_KERNEL) {
        return;
    }
    const int saved = errno;
    const uint8_t byte = signal == LeaveSignal ? LeaveByte : ReturnByte;
    const ssize_t written = write(taken.switchWrite, &byte, 1);
    static_cast<void>(written);
    errno = saved;
}

// True when `fd` is a virtual console, with its modes saved.
bool SaveModes(int fd) {
    return ioctl(fd, KDGKBMODE, &taken.keyboardMode) == 0 &&
           ioctl(fd, KDGETMODE, &taken.screenMode) == 0 &&
           ioctl(fd, VT_GETMODE, &taken.switching) == 0 && tcgetattr(fd, &taken.terminal) == 0;
}

// Whether the console `fd` is the one on the screen.
bool Shown(int fd) {
    unsigned int device = 0;
    vt_stat state{};
    if (ioctl(fd, TIOCGDEV, &device) != 0 || ioctl(fd, VT_GETSTATE, &state) != 0) {
        return true;
    }
    return minor(device) == state.v_active;
}

void CatchSwitches() {
    struct sigaction action {};
    action.sa_sigaction = OnSwitch;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(LeaveSignal, &action, &taken.leaveAction);
    sigaction(ReturnSignal, &action, &taken.returnAction);
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, LeaveSignal);
    sigaddset(&both, ReturnSignal);
    pthread_sigmask(SIG_UNBLOCK, &both, nullptr);
}

// The keyboard as key codes, the screen as graphics, the terminal raw (no byte of a key code
// read as an interrupt or a stop), and switches by the program's leave.
bool SetModes(int fd) {
    termios raw = taken.terminal;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    vt_mode process{};
    process.mode = VT_PROCESS;
    process.relsig = LeaveSignal;
    process.acqsig = ReturnSignal;
    return tcsetattr(fd, TCSANOW, &raw) == 0 && ioctl(fd, KDSKBMODE, K_MEDIUMRAW) == 0 &&
           ioctl(fd, KDSETMODE, KD_GRAPHICS) == 0 && ioctl(fd, VT_SETMODE, &process) == 0;
}

// A switch away that waits for the program's leave as it ends goes ahead: giving back the
// switching mode would drop it, and whoever asked for it (chvt) would wait for ever.
void LetWaitingSwitchGo() {
    bool leaving = false;
    for (uint8_t byte = 0; read(taken.switchRead, &byte, 1) == 1;) {
        leaving = byte == LeaveByte;
    }
    if (leaving) {
        ioctl(taken.fd, VT_RELDISP, 1);
    }
}

void CloseAll() {
    for (int* fd : {&taken.fd, &taken.switchRead, &taken.switchWrite}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

}  // namespace

bool TakeVt(bool& active) {
    if (isTaken.load()) {
        return false;
    }
    taken = Taken{};
    taken.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (taken.fd < 0 || !SaveModes(taken.fd)) {
        CloseAll();
        return false;
    }
    int switches[2];
    if (pipe2(switches, O_CLOEXEC | O_NONBLOCK) != 0) {
        CloseAll();
        return false;
    }
    taken.switchRead = switches[0];
    taken.switchWrite = switches[1];
    CatchSwitches();
    isTaken = true;
    if (!SetModes(taken.fd)) {
        GiveBackVt();
        CloseAll();
        return false;
    }
    active = Shown(taken.fd);
    return true;
}

int VtKeyDescriptor() {
    return taken.fd;
}

int VtSwitchDescriptor() {
    return taken.switchRead;
}

size_t ReadVtKeys(std::span<uint8_t> bytes) {
    if (!isTaken.load()) {
        return 0;
    }
    const ssize_t n = read(taken.fd, bytes.data(), bytes.size());
    return n > 0 ? static_cast<size_t>(n) : 0;
}

VtSwitch NextVtSwitch() {
    uint8_t byte = 0;
    if (!isTaken.load() || read(taken.switchRead, &byte, 1) != 1) {
        return VtSwitch::None;
    }
    return byte == LeaveByte ? VtSwitch::Leave : VtSwitch::Return;
}

void ReleaseVt() {
    ioctl(taken.fd, VT_RELDISP, 1);
}

void AcquireVt() {
    ioctl(taken.fd, VT_RELDISP, VT_ACKACQ);
}

void ActivateVt(uint32_t console) {
    if (isTaken.load()) {
        ioctl(taken.fd, VT_ACTIVATE, console);
    }
}

void GiveBackVt() {
    if (!isTaken.exchange(false)) {
        return;
    }
    const int fd = taken.fd;
    LetWaitingSwitchGo();
    ioctl(fd, VT_SETMODE, &taken.switching);
    ioctl(fd, KDSETMODE, taken.screenMode);
    ioctl(fd, KDSKBMODE, taken.keyboardMode);
    tcflush(fd, TCIFLUSH);
    tcsetattr(fd, TCSANOW, &taken.terminal);
    sigaction(LeaveSignal, &taken.leaveAction, nullptr);
    sigaction(ReturnSignal, &taken.returnAction, nullptr);
    CloseAll();
}
