#include "platform/x11/x_display_name.h"

#include <algorithm>
#include <cstddef>

namespace {

// Longer than any socket path or host name the library accepts.
constexpr size_t NameMax = 255;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A decimal number from 0 to XDisplayNumberMax, without sign or spaces.
bool IsNumber(std::string_view text) {
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), IsDigit)) {
        return false;
    }
    unsigned value = 0;
    for (char c : text) {
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= XDisplayNumberMax;
}

bool IsHostName(std::string_view host) {
    // Labels of letters, digits and hyphens (and the underscores some local names carry),
    // separated by single dots; this takes dotted IPv4 addresses too.
    if (host.empty() || host.front() == '.' || host.back() == '.' || host.front() == '-') {
        return false;
    }
    char previous = '\0';
    for (char c : host) {
        const bool ok =
            IsAlpha(c) || IsDigit(c) || c == '-' || c == '_' || (c == '.' && previous != '.');
        if (!ok) {
            return false;
        }
        previous = c;
    }
    return true;
}

bool IsIpv6(std::string_view address) {
    if (address.size() < 2 || address.find(':') == std::string_view::npos) {
        return false;
    }
    return std::all_of(address.begin(), address.end(), [](char c) {
        return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
               c == '.';
    });
}

bool IsSocketPath(std::string_view path) {
    // An absolute path of printable characters.
    return path.size() > 1 && path.front() == '/' &&
           std::all_of(path.begin(), path.end(),
                       [](char c) { return c > ' ' && c != 0x7F && c != ':'; });
}

bool IsProtocol(std::string_view protocol) {
    return !protocol.empty() && protocol.size() <= 16 &&
           std::all_of(protocol.begin(), protocol.end(),
                       [](char c) { return IsAlpha(c) || IsDigit(c); });
}

}  // namespace

bool IsXDisplayName(std::string_view name) {
    if (name.empty() || name.size() > NameMax) {
        return false;
    }
    // A socket path may hold slashes of its own: only a name that does not start with one has
    // a protocol in front.
    if (name.front() != '/') {
        if (const size_t slash = name.find('/'); slash != std::string_view::npos) {
            if (!IsProtocol(name.substr(0, slash))) {
                return false;
            }
            name.remove_prefix(slash + 1);
        }
    }
    size_t colon = std::string_view::npos;
    std::string_view host;
    if (!name.empty() && name.front() == '[') {
        const size_t close = name.find(']');
        if (close == std::string_view::npos || close + 1 >= name.size() || name[close + 1] != ':' ||
            !IsIpv6(name.substr(1, close - 1))) {
            return false;
        }
        colon = close + 1;
    } else {
        colon = name.rfind(':');
        if (colon == std::string_view::npos) {
            return false;
        }
        host = name.substr(0, colon);
        if (!host.empty() && !IsHostName(host) && !IsSocketPath(host)) {
            return false;
        }
    }
    std::string_view numbers = name.substr(colon + 1);
    const size_t dot = numbers.find('.');
    if (dot != std::string_view::npos) {
        if (!IsNumber(numbers.substr(dot + 1))) {
            return false;
        }
        numbers = numbers.substr(0, dot);
    }
    return IsNumber(numbers);
}
