/*
 * Keeps one status line on standard error, redrawn in place and erased on request; shown_ records
 * whether there is a line to erase.
 */
#include "tools/progress.h"

#include <cstdio>

#include "platform/output/cleanup.h"
#include "platform/output/tool_process.h"

Progress::Progress(uint32_t total)
    : enabled_(IsTerminal(stderr)), total_(total), start_(Clock::now()), shownAt_(start_) {}

void Progress::Show(uint32_t done) {
    // Reset before any return: left at 0, the unsigned counter would wrap in Update and silence
    // the line for 4294967295 more frames.
    countdown_ = FramesPerCheck;
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - shownAt_ < RefreshPeriod) {
        return;
    }
    shownAt_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    MarkLineOpen(true);
    std::fprintf(stderr, "\rballs-trace: frame %u of %u, %.0f frames/s\x1b[K", done, total_,
                 done / seconds);
    shown_ = true;
}

void Progress::Clear() {
    if (shown_) {
        std::fputs("\r\x1b[K", stderr);
        MarkLineOpen(false);
        shown_ = false;
    }
}
