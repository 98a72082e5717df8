/*
 * Repeats write on what is left of the bytes, with SIGPIPE and SIGXFSZ held around the whole loop.
 */
#include "platform/output/write_all.h"

#include <errno.h>
#include <unistd.h>

#include "platform/output/write_signals.h"

void WriteAll(int fd, std::string_view bytes) {
    const WriteSignalHold hold = HoldWriteSignals();
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero ends the loop too: retrying without progress could spin forever.
        if (n <= 0) {
            break;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    ReleaseWriteSignals(hold);
}
