// A console in memory: text is kept, Delay returns at once, keystrokes come from the test.
#include <cstdlib>

#include "platform/console/console.h"
#include "platform/console/console_backend.h"
#include "platform/memory/memory_platform.h"

namespace memory_platform {

// Serves the console calls from one shared record, which the memory_platform functions set up and
// read back around the code under test. Writes append to its text, waits only count and run the
// hook, and the clock stands at zero. State carries over from one run to the next until Reset
// replaces it.
void ResetDisplay();

namespace {

struct ConsoleState {
    std::string text;
    int delays = 0;
    std::function<void(uint16_t)> delayHook;
    int keystrokes = 0;
    bool breakFlag = false;
    int failure = NoFailure;
};
ConsoleState console;

}  // namespace

void Reset() {
    ResetDisplay();
    console = {};
}

const std::string& ConsoleText() {
    return console.text;
}
int DelayCount() {
    return console.delays;
}
void SetDelayHook(std::function<void(uint16_t)> hook) {
    console.delayHook = std::move(hook);
}
void QueueKeystroke() {
    ++console.keystrokes;
}
void SetBreak() {
    console.breakFlag = true;
    ++console.keystrokes;
}

}  // namespace memory_platform

using memory_platform::console;

void ConsoleStart() {}

void ConsoleWrite(std::string_view text) {
    console.text.append(text);
}

void ConsoleWriteLn(std::string_view text) {
    console.text.append(text);
    console.text.push_back('\n');
}

void ConsoleFail(int status) {
    console.failure = FailureToKeep(status, console.breakFlag);
}

int64_t ConsoleClock() {
    return 0;
}

void ConsoleWaitUntil(int64_t, uint16_t ms) {
    // Counted before the hook runs, so a hook that reads DelayCount during the first wait gets 1.
    ++console.delays;
    if (console.delayHook) {
        console.delayHook(ms);
    }
}

bool KeyPressed() {
    return console.keystrokes > 0;
}

ConsoleEnd ConsoleEnding(int status) {
    return DecideEnd(status, console.failure, console.breakFlag);
}

// Leaves breakFlag alone: after SetBreak, KeyPressed turns false here, but ConsoleEnding still
// sees the break.
void ConsoleClearKeys() {
    console.keystrokes = 0;
}

void ConsoleWriteBreak() {
    ConsoleWriteLn(BreakText);
}

void ConsoleExit(int status) {
    std::exit(status);
}
