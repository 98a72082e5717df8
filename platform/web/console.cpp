// Console services in a web page: text into the page's console line, the page's key events as
// the keyboard buffer (by the rule of platform/console/keys.h), and the pause as a real sleep that
// hands the browser back its event loop (the program is built with asyncify, so the frame loop
// stays a plain loop).
#include <emscripten.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/console/console.h"
#include "platform/console/console_backend.h"
#include "platform/console/cp1251.h"
#include "platform/console/keys.h"
#include "platform/web/page.h"

namespace {

int failure = NoFailure;

void WriteToPage(std::string_view cp1251) {
    const std::string text = Cp1251ToUtf8(cp1251);
    if (!text.empty()) {
        balls_console_write(text.data(), static_cast<int32_t>(text.size()));
    }
}

PageKey PageKeyOf(KeyMeaning meaning) {
    switch (meaning) {
        case KeyMeaning::Nothing:
            return PageKeyNothing;
        case KeyMeaning::Keystroke:
            return PageKeyStroke;
        case KeyMeaning::Break:
            return PageKeyBreak;
        case KeyMeaning::FullScreen:
            return PageKeyFullScreen;
    }
    return PageKeyStroke;
}

}  // namespace

// The keyboard buffer's rule, the same as the window's. The page calls it while the program
// sleeps in a pause: it touches nothing of the program's state.
extern "C" EMSCRIPTEN_KEEPALIVE int32_t balls_key_meaning(const char* key, const char* code,
                                                          int32_t modifiers) {
    const KeyModifiers held{
        .shift = (modifiers & PageShift) != 0,
        .ctrl = (modifiers & PageCtrl) != 0,
        .alt = (modifiers & PageAlt) != 0,
        .super = (modifiers & PageMeta) != 0,
    };
    return PageKeyOf(MeaningOfWebKey(key, code, held));
}

void ConsoleStart() {
    balls_keys_start();
}

void ConsoleWrite(std::string_view text) {
    WriteToPage(text);
}

void ConsoleWriteLn(std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    WriteToPage(line);
}

void ConsoleFail(int status) {
    failure = FailureToKeep(status, balls_break_requested() != 0);
}

int64_t ConsoleClock() {
    // The page's clock, in milliseconds with a fraction.
    return static_cast<int64_t>(emscripten_get_now() * 1e6);
}

void ConsoleWaitUntil(int64_t deadline, uint16_t ms) {
    // One deadline on the page's clock. A timer never fires early by the browser's own
    // reckoning, but the two clocks can disagree by a fraction of a millisecond: sleep again
    // for whatever is left.
    for (int64_t left = deadline - ConsoleClock(); left > 0; left = deadline - ConsoleClock()) {
        balls_sleep(static_cast<int32_t>(std::ceil(static_cast<double>(left) / 1e6)));
    }
    balls_pause_taken(static_cast<double>(deadline) / 1e6 - ms, emscripten_get_now());
}

ConsoleEnd ConsoleEnding(int status) {
    // Nothing can hold the page's end up: the program's own end is the only one.
    return DecideEnd(status, failure, balls_break_requested() != 0);
}

bool KeyPressed() {
    return balls_key_waiting() != 0;
}

void ConsoleClearKeys() {
    balls_keys_clear();
}

void ConsoleWriteBreak() {
    // The page's console line takes any text at once.
    ConsoleWriteLn(BreakText);
}

void ConsoleExit(int status) {
    // The page learns the status from the run-time's exit (platform/web/page.js).
    std::exit(status);
}
