// The console rules that do not depend on where the console is.
#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "platform/console/console_backend.h"
#include "platform/graph/graph.h"

void Delay(uint16_t ms) {
    // The pause is ms from its own start, the refresh included. The screen shows video memory
    // for the whole pause, as a monitor would.
    const int64_t deadline = ConsoleClock() + int64_t{ms} * NanosPerMilli;
    RefreshScreen();
    ConsoleWaitUntil(deadline, ms);
}

void ConsoleHalt(int status) {
    const ConsoleEnd end = ConsoleEnding(status);
    if (end.breakText) {
        ConsoleClearKeys();
        ConsoleWriteBreak();
    }
    ConsoleExit(end.status);
}
