/*
 * Keeps the function that puts the terminal back in a lock-free atomic, so a signal handler can
 * read it.
 */
#include "platform/console/terminal_restore.h"

#include <atomic>

namespace {

std::atomic<void (*)()> terminalRestore{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "used in signal handlers");

}  // namespace

void SetTerminalRestore(void (*restore)()) {
    terminalRestore = restore;
}

void RestoreTerminal() {
    if (void (*restore)() = terminalRestore.load()) {
        restore();
    }
}
