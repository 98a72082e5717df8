// Reading the connection: the listeners run for what has been read, on the program's queue and
// on the default one (libdecor's), and a wait covers the connection and a timer at once.
#include <errno.h>
#include <poll.h>

#include "platform/wayland/client.h"

namespace {

// The connection failed with `error`, as the program saw it; the library's own error, where it
// kept one, tells more (LastError).
void MarkLost(Client& c, int error) {
    if (!c.lost) {
        c.lost = true;
        c.failure = error;
    }
}

bool Failed(Client& c) {
    if (c.display == nullptr) {
        MarkLost(c, ENOTCONN);
    } else if (wl_display_get_error(c.display) != 0) {
        MarkLost(c, wl_display_get_error(c.display));
    }
    return c.lost;
}

// Runs the listeners for everything already read.
bool DispatchPending(Client& c) {
    if (wl_display_dispatch_queue_pending(c.display, c.queue) < 0) {
        MarkLost(c, errno);
    } else if (c.decor != nullptr && wl_display_dispatch_pending(c.display) < 0) {
        MarkLost(c, errno);
    }
    return !Failed(c);
}

// A write found the connection broken (`error`). A compositor that ends a connection says why
// first, with a protocol error: what it sent last is read (`prepared`: a read is prepared
// already) before the loss is told, so that the reason is its own.
void LostInWriting(Client& c, int error, bool prepared) {
    if (prepared || wl_display_prepare_read_queue(c.display, c.queue) == 0) {
        wl_display_read_events(c.display);
    }
    wl_display_dispatch_queue_pending(c.display, c.queue);
    if (!Failed(c)) {
        MarkLost(c, error);
    }
}

}  // namespace

bool Flush(Client& c) {
    if (Failed(c)) {
        return false;
    }
    // The library keeps a broken pipe to itself (what was read may still be handled): it is
    // the program's to note.
    if (wl_display_flush(c.display) < 0 && errno != EAGAIN) {
        LostInWriting(c, errno, false);
    }
    return !Failed(c);
}

ConnectionError LastError(const Client& c) {
    ConnectionError e;
    e.error = c.display != nullptr ? wl_display_get_error(c.display) : 0;
    if (e.error == EPROTO) {
        const wl_interface* interface = nullptr;
        e.code = wl_display_get_protocol_error(c.display, &interface, nullptr);
        e.interface = interface != nullptr ? interface->name : "";
    } else if (e.error == 0) {
        e.error = c.failure;
    }
    return e;
}

Wake Pump(Client& c, const DeadlineTimer* timer, bool block, bool forEvents) {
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
            LostInWriting(c, errno, true);
            return Wake::Lost;
        }
        unsent = true;
    }
    // The peer's hang-up ends the wait whatever it waits for: its last words are read then.
    const short events =
        static_cast<short>((forEvents ? POLLIN : POLLRDHUP) | (unsent ? POLLOUT : 0));
    pollfd connection{wl_display_get_fd(c.display), events, 0};
    const WaitEnd end = WaitForDescriptors({&connection, 1}, timer, block);
    if (end != WaitEnd::Failed &&
        (connection.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        if (wl_display_read_events(c.display) < 0) {
            MarkLost(c, errno);
            return Wake::Lost;
        }
    } else {
        const int error = errno;
        wl_display_cancel_read(c.display);
        errno = error;
    }
    if (end == WaitEnd::Failed) {
        MarkLost(c, errno);  // not expected of the connection's own descriptor
        return Wake::Lost;
    }
    if (!DispatchPending(c)) {
        return Wake::Lost;
    }
    return end == WaitEnd::Deadline ? Wake::Timer : Wake::Events;
}
