/*
 * Sets both signals to SIG_IGN for the whole process, which also survives an exec.
 */
#include "platform/output/write_signals.h"

#include <signal.h>

void IgnoreWriteSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}
