#include "platform/kms/evdev_keys.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>

namespace {

constexpr int MaxDevices = 64;

std::vector<int> keyboards;

bool Has(const std::array<unsigned long, KEY_CNT / (sizeof(unsigned long) * CHAR_BIT) + 1>& bits,
         int code) {
    constexpr size_t Bits = sizeof(unsigned long) * CHAR_BIT;
    return (bits[code / Bits] >> (code % Bits) & 1) != 0;
}

// A keyboard has letters and Enter; a power button, a mouse or a remote's few keys do not.
bool IsKeyboard(int fd) {
    std::array<unsigned long, KEY_CNT / (sizeof(unsigned long) * CHAR_BIT) + 1> bits{};
    if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof bits), bits.data()) < 0) {
        return false;
    }
    return Has(bits, KEY_A) && Has(bits, KEY_Z) && Has(bits, KEY_ENTER);
}

// Appends what `fd` has given; false once it is gone (unplugged: every read fails, and a
// wait on it never waits).
bool ReadKeyboard(int fd, std::vector<KeyEvent>& out) {
    std::array<input_event, 64> events;
    ssize_t n;
    while ((n = read(fd, events.data(), sizeof events)) > 0) {
        for (size_t i = 0; i < static_cast<size_t>(n) / sizeof(input_event); ++i) {
            const input_event& e = events[i];
            // 1 a press, 2 its auto-repeat, 0 the release.
            if (e.type == EV_KEY && e.value >= 0 && e.value <= 2) {
                out.push_back({e.code, e.value != 0});
            }
        }
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
}

}  // namespace

void ReadEvdevKeys(std::vector<KeyEvent>& out) {
    std::erase_if(keyboards, [&out](int fd) {
        if (ReadKeyboard(fd, out)) {
            return false;
        }
        close(fd);
        return true;
    });
}

bool OpenEvdevKeyboards(size_t most) {
    CloseEvdevKeyboards();
    for (int n = 0; n < MaxDevices && keyboards.size() < most; ++n) {
        char path[32];
        std::snprintf(path, sizeof path, "/dev/input/event%d", n);
        const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            continue;
        }
        if (IsKeyboard(fd) && ioctl(fd, EVIOCGRAB, 1) == 0) {
            keyboards.push_back(fd);
        } else {
            close(fd);
        }
    }
    return !keyboards.empty();
}

std::span<const int> EvdevDescriptors() {
    return keyboards;
}

void CloseEvdevKeyboards() {
    for (const int fd : keyboards) {
        ioctl(fd, EVIOCGRAB, 0);
        close(fd);
    }
    keyboards.clear();
}
