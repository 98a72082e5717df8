// Console services on Linux: text on the terminal the program was started from, the keyboard
// of the SDL window, SIGINT as Ctrl-Break and SIGTERM as a quit request.
#include <SDL.h>
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/console_text.h"
#include "platform/display.h"
#include "platform/sdl/window.h"

namespace {

constexpr int64_t NanosPerMilli = 1'000'000;
constexpr int64_t NanosPerSecond = 1'000'000'000;

// Set by the signal handlers; nothing else happens in them.
volatile sig_atomic_t breakFlag = 0;  // Ctrl-Break: SIGINT, or Ctrl+Pause in the window
volatile sig_atomic_t quitFlag = 0;   // SIGTERM

// The keyboard buffer. Keystrokes are never read, so all it holds is whether one waits.
bool keystrokeWaiting = false;

void OnInterrupt(int) {
    breakFlag = 1;
}
void OnTerminate(int) {
    quitFlag = 1;
}

void Catch(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

// Shift, Ctrl, Alt (AltGr too), Super and the lock keys put nothing in the buffer.
bool IsModifierOrLock(const SDL_Keysym& key) {
    switch (key.scancode) {
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_MODE:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK:
            return true;
        default:
            break;
    }
    // The layout can put a modifier on another key.
    switch (key.sym) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK:
            return true;
        default:
            return false;
    }
}

bool IsCtrlPause(const SDL_Keysym& key) {
    return (key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_PAUSE) &&
           (key.mod & KMOD_CTRL) != 0;
}

void TakeEvent(const SDL_Event& event) {
    if (WindowTakeEvent(event)) {
        return;
    }
    switch (event.type) {
        case SDL_KEYDOWN:
            if (IsModifierOrLock(event.key.keysym)) {
                return;
            }
            if (IsCtrlPause(event.key.keysym)) {
                breakFlag = 1;
            }
            keystrokeWaiting = true;
            break;
        case SDL_QUIT:  // the close button, or the desktop asking the program to quit
            keystrokeWaiting = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                keystrokeWaiting = true;
            }
            break;
        default:
            break;
    }
}

void TakePendingEvents() {
    if (!WindowIsOpen()) {
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        TakeEvent(event);
    }
}

timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

int64_t NanosUntil(const timespec& deadline) {
    const timespec now = Now();
    return (static_cast<int64_t>(deadline.tv_sec) - now.tv_sec) * NanosPerSecond +
           (deadline.tv_nsec - now.tv_nsec);
}

void SleepUntil(const timespec& deadline) {
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace

void ConsoleStart() {
    // Started with a standard stream closed, the program's own files would take its number,
    // and whatever a library writes on standard error would land in them.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // Every lower number is open by now, so this takes fd itself.
            const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            static_cast<void>(opened);
        }
    }
    setlocale(LC_CTYPE, "");
    // A program started with SIGINT ignored (in the background of a script) keeps it ignored.
    struct sigaction previous {};
    if (sigaction(SIGINT, nullptr, &previous) != 0 || previous.sa_handler != SIG_IGN) {
        Catch(SIGINT, OnInterrupt);
    }
    Catch(SIGTERM, OnTerminate);
}

void ConsoleWrite(std::string_view text) {
    WriteConsoleText(text);
}

void ConsoleWriteLn(std::string_view text) {
    std::string line(text);
    line.append(ConsoleLineEnd);
    WriteConsoleText(line);
}

void Delay(uint16_t ms) {
    // One deadline for the whole pause; the events handled on the way do not move it.
    timespec deadline = Now();
    const int64_t nanos = deadline.tv_nsec + static_cast<int64_t>(ms) * NanosPerMilli;
    deadline.tv_sec += static_cast<time_t>(nanos / NanosPerSecond);
    deadline.tv_nsec = static_cast<long>(nanos % NanosPerSecond);

    DisplayRefresh();
    // Wait in the window's event queue, then sleep the rest exactly. SDL counts its timeout in
    // whole ticks of its millisecond clock and can overrun it by up to a millisecond, so it is
    // given one millisecond less than the whole milliseconds left.
    while (WindowIsOpen()) {
        const int64_t wait = NanosUntil(deadline) / NanosPerMilli - 1;
        if (wait < 1) {
            break;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(wait)) != 0) {
            TakeEvent(event);
        }
    }
    SleepUntil(deadline);
}

bool KeyPressed() {
    TakePendingEvents();
    return keystrokeWaiting || breakFlag != 0 || quitFlag != 0;
}

void ConsoleHalt(int status) {
    if (breakFlag != 0) {
        keystrokeWaiting = false;
        ConsoleWriteLn("^C");
        status = 255;
    }
    CloseConsoleText();
    std::exit(status);
}
