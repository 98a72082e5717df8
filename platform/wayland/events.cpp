// Reading the connection: the listeners run for what has been read, on the program's queue and
// on the default one (libdecor's), and a wait covers the connection and a timer at once.
#include <errno.h>
#include <poll.h>

#include "platform/wayland/client.h"

namespace {

bool Failed(Client& c) {
    if (!c.lost && (c.display == nullptr || wl_display_get_error(c.display) != 0)) {
        c.lost = true;
    }
    return c.lost;
}

// Runs the listeners for everything already read.
bool DispatchPending(Client& c) {
    if (wl_display_dispatch_queue_pending(c.display, c.queue) < 0) {
        c.lost = true;
    } else if (c.decor != nullptr && wl_display_dispatch_pending(c.display) < 0) {
        c.lost = true;
    }
    return !Failed(c);
}

}  // namespace

bool Flush(Client& c) {
    if (Failed(c)) {
        return false;
    }
    if (wl_display_flush(c.display) < 0 && errno != EAGAIN) {
        c.lost = true;
    }
    return !Failed(c);
}

Wake Pump(Client& c, const DeadlineTimer* timer, bool block) {
    if (Failed(c)) {
        return Wake::Lost;
    }
    // Nothing may be left unhandled on either queue before the wait: what is read during it
    // goes to both.
    do {
        if (!DispatchPending(c)) {
            return Wake::Lost;
        }
    } while (wl_display_prepare_read_queue(c.display, c.queue) != 0);
    // A full socket takes the rest when it can: the wait watches for that too.
    bool unsent = false;
    if (wl_display_flush(c.display) < 0) {
        if (errno != EAGAIN) {
            wl_display_cancel_read(c.display);
            c.lost = true;
            return Wake::Lost;
        }
        unsent = true;
    }
    const short events = static_cast<short>(POLLIN | (unsent ? POLLOUT : 0));
    pollfd connection{wl_display_get_fd(c.display), events, 0};
    const WaitEnd end = WaitForDescriptors({&connection, 1}, timer, block);
    if (end != WaitEnd::Failed && (connection.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        if (wl_display_read_events(c.display) < 0) {
            c.lost = true;
            return Wake::Lost;
        }
    } else {
        wl_display_cancel_read(c.display);
    }
    if (end == WaitEnd::Failed) {
        c.lost = true;  // not expected of the connection's own descriptor
        return Wake::Lost;
    }
    if (!DispatchPending(c)) {
        return Wake::Lost;
    }
    return end == WaitEnd::Deadline ? Wake::Timer : Wake::Events;
}
