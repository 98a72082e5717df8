// The program's own client of the Linux console's DRM device as a window system
// (window_system.h): the picture in a dumb buffer on the screen's own mode, at the largest
// whole multiple that fits, centred on black; the keys of the console it runs on (vt.h), or
// started elsewhere, of the keyboards themselves (evdev_keys.h); no GL. There is no window to make
// full screen: the picture already is, so Alt+Enter does nothing. On its own console the keys
// that switch consoles switch them, and the picture comes back with the console.
//
// The start finds the device; when there is one the program may not use (no permission,
// another program holds it), the start still succeeds, the open fails, and `denied` says so.
// From the open to the stop, every end of the process gives the console back: the stop, the
// terminal's restore for the ends that skip it (terminal_restore.h), and the crash handlers.
// A device that goes away while the program runs (unplugged, its driver unbound) ends it
// through ConsoleDisplayGone, which decides the status; one that goes during the open makes
// the open fail, and `gone` says so.
#include <poll.h>
#include <xf86drm.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/terminal_restore.h"
#include "platform/graph/merge_rects.h"
#include "platform/kms/console_keys.h"
#include "platform/kms/crash_restore.h"
#include "platform/kms/device.h"
#include "platform/kms/dumb_buffer.h"
#include "platform/kms/evdev_keys.h"
#include "platform/kms/medium_raw.h"
#include "platform/kms/vt.h"
#include "platform/window/deadline_wait.h"
#include "platform/window/key_press.h"
#include "platform/window/window_system.h"

namespace {

// Where the system keeps the keyboard's layout for the console.
constexpr const char* KeyboardFile = "/etc/default/keyboard";

struct KmsWindow {
    KmsDevice device;
    DeviceAccess access = DeviceAccess::None;
    DumbBuffer buffer;
    VideoView view;
    MappedPalette mapped{};
    Placement place;
    bool open = false;     // the console is taken
    bool running = false;  // the open has succeeded
    bool gone = false;     // the device went away
    bool onVt = false;     // the console is a virtual console the program took
    bool evdev = false;    // off one, the keyboards' devices are read
    bool front = false;    // the program's console is the one shown (always, off a console)
    bool shown = false;    // the buffer is on the screen
    std::unique_ptr<ConsoleKeys> keys;
    MediumRawDecoder decoder;
    std::vector<KeyEvent> events;
    std::vector<PixelRect> merged;
    std::vector<PixelRect> dirty;
    DeadlineTimer pauseTimer;
};
KmsWindow kms;

// Every end of the process: the screen and the console as they were. Async-signal-safe.
void GiveBack() {
    RestoreScreen(kms.device);
    GiveBackVt();
}

std::string ReadSmallFile(const char* path) {
    std::string text;
    if (FILE* file = std::fopen(path, "re")) {
        char chunk[512];
        size_t n;
        while (text.size() < 65536 && (n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            text.append(chunk, n);
        }
        std::fclose(file);
    }
    return text;
}

struct ScreenSize {
    int32_t width;
    int32_t height;
};
ScreenSize Screen() {
    return {kms.device.mode.hdisplay, kms.device.mode.vdisplay};
}

// The device went away: the end while the program runs, the open's failure before.
void Gone() {
    kms.gone = true;
    if (kms.running) {
        ConsoleDisplayGone(std::string("balls: the display device ") + kms.device.path +
                           " is gone");
    }
}

void Flush(const PixelRect* rects, size_t count) {
    if (kms.shown && count > 0 && !FlushDumbBuffer(kms.device.fd, kms.buffer, rects, count)) {
        Gone();
    }
}

void FlushAll() {
    const PixelRect all{0, 0, kms.buffer.pixels.width, kms.buffer.pixels.height};
    Flush(&all, 1);
}

void PaintAll() {
    const ScreenSize size = Screen();
    const PixelRect picture =
        DeviceRect({0, 0, kms.view.width, kms.view.height}, kms.place, size.width, size.height);
    FillAround(picture, 0, kms.buffer.pixels);  // black
    if (!picture.Empty()) {
        DrawPlaced(kms.view, kms.place, picture, kms.mapped, kms.buffer.pixels);
    }
}

// Puts the buffer on the screen, as the program's console comes to the front.
void Show() {
    const ShowResult result = ShowBuffer(kms.device, kms.buffer.framebuffer);
    kms.shown = result == ShowResult::Shown;
    if (result == ShowResult::Gone) {
        Gone();
    }
    FlushAll();
}

void HandleSwitches() {
    for (VtSwitch request; (request = NextVtSwitch()) != VtSwitch::None;) {
        if (request == VtSwitch::Leave) {
            kms.front = false;
            kms.shown = false;
            drmDropMaster(kms.device.fd);
            ReleaseVt();
        } else {
            AcquireVt();
            if (kms.keys != nullptr) {
                kms.keys->ReleaseAll();  // let go while another console had the keyboard
            }
            kms.front = true;
            drmSetMaster(kms.device.fd);
            Show();
        }
    }
}

void TakeKeys(WindowInput& input) {
    if (kms.keys == nullptr) {
        return;  // not before the keymap: the keys wait in the console or the device
    }
    kms.events.clear();
    if (kms.onVt) {
        std::array<uint8_t, 256> bytes;
        for (size_t n; (n = ReadVtKeys(bytes)) > 0;) {
            kms.decoder.Decode({bytes.data(), n}, kms.events);
        }
    } else {
        ReadEvdevKeys(kms.events);
    }
    for (const KeyEvent& event : kms.events) {
        const KeyMeaning meaning = kms.keys->Take(event);
        if (kms.keys->SwitchTo() != 0) {
            ActivateVt(kms.keys->SwitchTo());
        }
        // Full screen is what the picture already is: Alt+Enter does nothing.
        static_cast<void>(TakeKeyPress(meaning, kms.keys->Repeated(), input));
    }
}

void Close() {
    ReleaseCrashes();
    if (kms.open) {
        GiveBack();
    }
    CloseEvdevKeyboards();
    SetTerminalRestore(nullptr);
    if (kms.device.fd >= 0) {
        DestroyDumbBuffer(kms.device.fd, kms.buffer);
    }
    CloseDevice(kms.device);
    kms = KmsWindow{};
}

bool Start() {
    Close();
    kms.access = OpenDevice(kms.device);
    return kms.access != DeviceAccess::None;
}

bool Open(const VideoView& view) {
    if (kms.access != DeviceAccess::Opened) {
        return false;
    }
    const ScreenSize size = Screen();
    if (!kms.pauseTimer.Open() ||
        !CreateDumbBuffer(kms.device.fd, size.width, size.height, kms.buffer)) {
        return false;
    }
    kms.view = view;
    for (size_t i = 0; i < kms.mapped.size(); ++i) {
        const Rgb c = (*view.palette)[i];
        kms.mapped[i] = uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
    }
    kms.place = PlacePicture(size.width, size.height, view.width, view.height);
    PaintAll();
    kms.front = true;
    kms.onVt = TakeVt(kms.front);
    // Off a console, the keyboards themselves, where the user may read them.
    kms.evdev = !kms.onVt && OpenEvdevKeyboards(MaxWaitDescriptors);
    kms.open = true;
    SetTerminalRestore(GiveBack);
    CatchCrashes(GiveBack);
    if (kms.front) {
        Show();
        if (!kms.shown || kms.gone) {
            return false;
        }
    } else {
        drmDropMaster(kms.device.fd);  // another console is in front: shown when it comes back
    }
    // The keymap once the picture is up: keys pressed meanwhile wait in the console.
    if (kms.onVt || kms.evdev) {
        kms.keys =
            std::make_unique<ConsoleKeys>(ParseKeyboardNames(ReadSmallFile(KeyboardFile)),
                                          kms.onVt ? SwitchKeys::Switch : SwitchKeys::AnyKey);
        kms.keys->TakeHeldAtStart(KeysHeldNow());
    }
    kms.running = true;
    return true;
}

void Refresh(std::span<const PixelRect> changed) {
    if (kms.front && !kms.shown) {
        // The screen was refused when the console came back (another master then): again.
        drmSetMaster(kms.device.fd);
        Show();
    }
    MergeOverlaps(changed, kms.merged);
    const ScreenSize size = Screen();
    kms.dirty.clear();
    for (const PixelRect& rect : kms.merged) {
        const PixelRect area = DeviceRect(rect, kms.place, size.width, size.height);
        if (!area.Empty()) {
            DrawPlaced(kms.view, kms.place, area, kms.mapped, kms.buffer.pixels);
            kms.dirty.push_back(area);
        }
    }
    Flush(kms.dirty.data(), kms.dirty.size());
}

void Poll(WindowInput& input) {
    if (kms.onVt) {
        HandleSwitches();
    }
    TakeKeys(input);
}

// What a pause waits on besides its timer: the console's keys and switch requests, or the
// keyboards; nothing when the program has neither.
size_t KeyWaits(std::array<pollfd, MaxWaitDescriptors>& waits) {
    size_t count = 0;
    if (kms.onVt) {
        waits[count++] = {VtKeyDescriptor(), POLLIN, 0};
        waits[count++] = {VtSwitchDescriptor(), POLLIN, 0};
    }
    for (const int fd : EvdevDescriptors()) {
        if (count < waits.size()) {
            waits[count++] = {fd, POLLIN, 0};
        }
    }
    return count;
}

// One wait on the console's keys, its switch requests and a timer set to the deadline itself.
void WaitUntil(int64_t deadline, WindowInput& input) {
    if (!kms.pauseTimer.Arm(deadline)) {
        Poll(input);
        return;  // not expected of a valid timer; the console sleeps what is left
    }
    for (;;) {
        std::array<pollfd, MaxWaitDescriptors> waits{};
        const size_t count = KeyWaits(waits);
        const WaitEnd end = WaitForDescriptors({waits.data(), count}, &kms.pauseTimer);
        Poll(input);
        if (end != WaitEnd::Descriptors) {
            return;
        }
    }
}

void Stop() {
    Close();
}

bool DeviceWentAway() {
    return kms.gone;
}

bool Denied() {
    return kms.access == DeviceAccess::Denied;
}

}  // namespace

const WindowSystem& KmsWindowSystem() {
    static const WindowSystem system{Start,     Open, Refresh,        Poll,
                                     WaitUntil, Stop, DeviceWentAway, Denied};
    return system;
}
