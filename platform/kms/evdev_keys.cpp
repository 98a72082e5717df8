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

// A bit a key code, as the device's ioctls give them.
constexpr size_t LongBits = sizeof(unsigned long) * CHAR_BIT;
using KeyBits = std::array<unsigned long, KEY_CNT / LongBits + 1>;

bool Has(const KeyBits& bits, size_t code) {
    return (bits[code / LongBits] >> (code % LongBits) & 1) != 0;
}

// A keyboard has letters and Enter; a power button, a mouse or a remote's few keys do not.
bool IsKeyboard(int fd) {
    KeyBits bits{};
    if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof bits), bits.data()) < 0) {
        return false;
    }
    return Has(bits, KEY_A) && Has(bits, KEY_Z) && Has(bits, KEY_ENTER);
}

// The keyboard /dev/input/event`n`, opened, if it is one the user may read; -1 otherwise.
int OpenKeyboard(int n) {
    char path[32];
    std::snprintf(path, sizeof path, "/dev/input/event%d", n);
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 && !IsKeyboard(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

KeySet HeldOn(int fd) {
    KeyBits bits{};
    KeySet keys;
    if (ioctl(fd, EVIOCGKEY(sizeof bits), bits.data()) >= 0) {
        for (size_t code = 0; code < keys.size() && code < KEY_CNT; ++code) {
            keys[code] = Has(bits, code);
        }
    }
    return keys;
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
        const int fd = OpenKeyboard(n);
        if (fd >= 0 && ioctl(fd, EVIOCGRAB, 1) == 0) {
            keyboards.push_back(fd);
        } else if (fd >= 0) {
            close(fd);
        }
    }
    return !keyboards.empty();
}

KeySet KeysHeldNow() {
    KeySet keys;
    for (const int fd : keyboards) {
        keys |= HeldOn(fd);
    }
    for (int n = 0; keyboards.empty() && n < MaxDevices; ++n) {
        if (const int fd = OpenKeyboard(n); fd >= 0) {
            keys |= HeldOn(fd);
            close(fd);
        }
    }
    return keys;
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
