// The floor of the X11 window rows: the least X client that shows the program's picture. It
// runs the program's own scene, ball model and kernel on the memory display, so that every
// frame is the program's, pixel for pixel, and shows each frame through Xlib and MIT-SHM: one
// shared image of the window, written only where the kernel says the frame changed, one
// XShmPutImage per changed rectangle, one flush, then a single wait on the connection until
// 580 ms after the pause began. No toolkit, no window manager hints, no keyboard.
//
//   xlib_floor [--window WxH] [--fullscreen] [--frame-only]
//
// --window gives the window's size (640 x 480 unless told), the picture at the largest whole
// multiple that fits, centred on black. --fullscreen, or SIGUSR1 at any time, covers the whole
// screen with a window that the window manager leaves alone, as the program's full screen
// covers it. --frame-only shows the frame line and no ball. SIGTERM ends it with status 0.
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "app/frame.h"
#include "app/random.h"
#include "app/scene.h"
#include "platform/graph/graph.h"
#include "platform/graph/picture.h"
#include "platform/graph/standard_mode.h"
#include "platform/memory/memory_platform.h"

// After the program's headers: Xlib defines None and Screen.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

constexpr int Width = 640;
constexpr int Height = 480;
constexpr long long PeriodNs = 580'000'000;

volatile sig_atomic_t stopping = 0;
volatile sig_atomic_t toFullScreen = 0;

void OnTerm(int) {
    stopping = 1;
}

void OnFullScreen(int) {
    toFullScreen = 1;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "xlib_floor: %s\n", what);
    std::exit(1);
}

long long NowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

struct Options {
    int width = Width;
    int height = Height;
    bool fullscreen = false;
    bool frameOnly = false;
};

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fullscreen") == 0) {
            o.fullscreen = true;
        } else if (std::strcmp(argv[i], "--frame-only") == 0) {
            o.frameOnly = true;
        } else if (std::strcmp(argv[i], "--window") == 0 && i + 1 < argc &&
                   std::sscanf(argv[i + 1], "%dx%d", &o.width, &o.height) == 2 &&
                   o.width >= Width && o.height >= Height) {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// The window, its shared image and where the picture goes in it.
struct Output {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    DevicePixels out;
    Placement place;
    MappedPalette mapped{};
};

void OpenDisplay(Output& s) {
    s.display = XOpenDisplay(nullptr);
    if (s.display == nullptr) {
        Fail("cannot open the display");
    }
    const int screen = DefaultScreen(s.display);
    const Visual* visual = DefaultVisual(s.display, screen);
    if (DefaultDepth(s.display, screen) != 24 || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF) {
        Fail("needs a 24-bit screen of 8-bit red, green and blue");
    }
    if (!XShmQueryExtension(s.display)) {
        Fail("the X server has no MIT-SHM");
    }
    s.gc = DefaultGC(s.display, screen);
    for (int c = 0; c < 16; ++c) {
        const Rgb& rgb = StandardPalette[c];
        s.mapped[c] = uint32_t{rgb.r} << 16 | uint32_t{rgb.g} << 8 | rgb.b;
    }
}

// A w x h window with its shared image, mapped; `cover`: a window over the whole screen that
// the window manager leaves alone.
void OpenWindow(Output& s, int w, int h, bool cover) {
    const int screen = DefaultScreen(s.display);
    Visual* visual = DefaultVisual(s.display, screen);
    if (cover) {
        w = DisplayWidth(s.display, screen);
        h = DisplayHeight(s.display, screen);
    }
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(s.display, screen);
    attributes.event_mask = ExposureMask;
    attributes.override_redirect = cover;
    s.window = XCreateWindow(s.display, RootWindow(s.display, screen), 0, 0,
                             static_cast<unsigned>(w), static_cast<unsigned>(h), 0, 24, InputOutput,
                             visual, CWBackPixel | CWEventMask | CWOverrideRedirect, &attributes);
    s.image = XShmCreateImage(s.display, visual, 24, ZPixmap, nullptr, &s.shm,
                              static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (s.image == nullptr) {
        Fail("no shared image");
    }
    s.shm.shmid =
        shmget(IPC_PRIVATE, static_cast<size_t>(s.image->bytes_per_line) * h, IPC_CREAT | 0600);
    if (s.shm.shmid < 0) {
        Fail("no shared memory");
    }
    s.shm.shmaddr = s.image->data = static_cast<char*>(shmat(s.shm.shmid, nullptr, 0));
    s.shm.readOnly = True;
    if (s.shm.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(s.display, &s.shm)) {
        Fail("cannot share the image");
    }
    XSync(s.display, False);
    shmctl(s.shm.shmid, IPC_RMID, nullptr);  // gone once both sides have let go of it
    s.out = {reinterpret_cast<uint32_t*>(s.image->data), w, h, s.image->bytes_per_line / 4};
    s.place = PlacePicture(w, h, Width, Height);
    XMapWindow(s.display, s.window);
}

void CloseWindow(Output& s) {
    XShmDetach(s.display, &s.shm);
    XDestroyWindow(s.display, s.window);
    XSync(s.display, False);
    shmdt(s.shm.shmaddr);
    s.image->data = nullptr;
    XDestroyImage(s.image);
}

// Writes the device pixels of `changed` into the image and puts each, then flushes.
void Show(Output& s, std::span<const PixelRect> changed) {
    const VideoView view = GetVideoMemory();
    for (const PixelRect& rect : changed) {
        const PixelRect area = DeviceRect(rect, s.place, s.out.width, s.out.height);
        if (area.Empty()) {
            continue;
        }
        DrawPlaced(view, s.place, area, s.mapped, s.out);
        XShmPutImage(s.display, s.window, s.gc, s.image, area.x, area.y, area.x, area.y,
                     static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), False);
    }
    XFlush(s.display);
}

// The whole window: the bars once, then the picture.
void ShowAll(Output& s) {
    const PixelRect picture{s.place.left, s.place.top, Width * s.place.scale,
                            Height * s.place.scale};
    FillAround(picture, 0, s.out);
    XShmPutImage(s.display, s.window, s.gc, s.image, 0, 0, 0, 0, static_cast<unsigned>(s.out.width),
                 static_cast<unsigned>(s.out.height), False);
    const PixelRect whole{0, 0, Width, Height};
    Show(s, {&whole, 1});
}

// Waits on the connection until `deadline`; an expose puts the whole window again.
void WaitUntil(Output& s, long long deadline) {
    for (;;) {
        bool exposed = false;
        while (XPending(s.display) > 0) {
            XEvent event;
            XNextEvent(s.display, &event);
            exposed = exposed || event.type == Expose;
        }
        if (exposed) {
            ShowAll(s);
        }
        const long long left = deadline - NowNs();
        if (left <= 0 || stopping) {
            return;
        }
        if (toFullScreen) {
            toFullScreen = 0;
            CloseWindow(s);
            OpenWindow(s, 0, 0, true);
            continue;  // shown whole at its expose
        }
        pollfd connection{ConnectionNumber(s.display), POLLIN, 0};
        const timespec timeout{left / 1'000'000'000, left % 1'000'000'000};
        ppoll(&connection, 1, &timeout, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: xlib_floor [--window WxH] [--fullscreen] [--frame-only]\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = OnTerm;
    sigaction(SIGTERM, &action, nullptr);
    action.sa_handler = OnFullScreen;
    sigaction(SIGUSR1, &action, nullptr);

    OpenGraphMode(StandardMode(Width, Height, 16));
    if (GraphResult() != GraphOk) {
        Fail("no video memory");
    }
    RandomSource random;
    Scene scene;
    SetUpScene(scene, random);
    Output screen;
    OpenDisplay(screen);
    OpenWindow(screen, options.width, options.height, options.fullscreen);
    // Nothing is shown before the window is mapped.
    for (XEvent event; XNextEvent(screen.display, &event), event.type != Expose;) {
    }
    RefreshScreen();  // the frame line: shown whole below
    bool first = true;
    while (!stopping) {
        const long long start = NowNs();
        if (!options.frameOnly) {
            ShowBalls(scene);
        }
        RefreshScreen();
        if (first) {
            ShowAll(screen);
            first = false;
        } else {
            Show(screen, memory_platform::RefreshedRects());
        }
        WaitUntil(screen, start + PeriodNs);
        if (!options.frameOnly) {
            StepBalls(scene);
        }
    }
    CloseWindow(screen);
    XCloseDisplay(screen.display);
    CloseGraph();
    return 0;
}
