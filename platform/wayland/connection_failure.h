#pragma once
// Why the connection to the compositor failed, and the line that says so. The window
// (wayland_window.cpp) asks when the connection is lost, from the error the client library
// kept (events.cpp): only a compositor that hung up or a connection that broke is gone; a
// protocol error names what the compositor refused; running out of descriptors is the
// program's own lack, which the run-time reports as it reports a file it cannot open. Pure.
#include <cstdint>
#include <string>
#include <string_view>

enum class ConnectionFailure {
    Gone,           // hung up, or the connection broke
    Protocol,       // the compositor ended it with a protocol error
    NoDescriptors,  // no descriptor left for what had to be sent or received
    Other,          // anything else the system answered
};

// `error` is the errno the connection failed with (EPROTO for a protocol error).
ConnectionFailure ClassifyFailure(int error);

// What a failed connection says on standard error, one line without its end: `interface` and
// `code` are the protocol error's (interface empty when the object was not known), `error`
// the errno.
std::string FailureLine(ConnectionFailure failure, std::string_view display,
                        std::string_view interface, uint32_t code, int error);
