// The kinds of a lost connection to the compositor, and their lines.
#include "platform/wayland/connection_failure.h"

#include <errno.h>

#include <cstring>

// Sorts the errno of a failed connection into a few kinds, then words one line for standard error
// from the kind. The caller passes the result of the first step to the second along with the same
// errno, because the line for the unspecific kinds is built from the system's own text for it.
ConnectionFailure ClassifyFailure(int error) {
    switch (error) {
        case EPIPE:
        case ECONNRESET:
        case ECONNABORTED:
        case ENOTCONN:
        case ESHUTDOWN:
            return ConnectionFailure::Gone;
        case EPROTO:
            return ConnectionFailure::Protocol;
        case EMFILE:
        case ENFILE:
            return ConnectionFailure::NoDescriptors;
        default:
            return ConnectionFailure::Other;
    }
}

std::string FailureLine(ConnectionFailure failure, std::string_view display,
                        std::string_view interface, uint32_t code, int error) {
    const std::string name(display);
    switch (failure) {
        // `code` and `interface` count for a protocol error alone: code 3 on xdg_surface ends the
        // line with "error 3 of xdg_surface".
        case ConnectionFailure::Gone:
            return "balls: the Wayland display " + name + " is gone";
        case ConnectionFailure::Protocol:
            return "balls: the Wayland display " + name + " ended the connection with error " +
                   std::to_string(code) + " of " +
                   (interface.empty() ? std::string("an unknown object") : std::string(interface));
        case ConnectionFailure::NoDescriptors:
        case ConnectionFailure::Other:
            break;
    }
    return "balls: the connection to the Wayland display " + name +
           " failed: " + std::strerror(error);
}
