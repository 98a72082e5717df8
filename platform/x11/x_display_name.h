#pragma once
// The form of an X display name, checked before the connection library is given one: the X11
// connection (connection.cpp) calls it on $DISPLAY. Pure.
#include <string_view>

// True when `name` has the form [protocol/][host]:display[.screen]: host a name, a dotted IPv4
// address, a bracketed IPv6 address, or an absolute socket path; display and screen decimal
// numbers from 0 to XDisplayNumberMax. Everything else (signs, empty numbers, numbers out of
// range, stray characters) is refused.
bool IsXDisplayName(std::string_view name);

constexpr unsigned XDisplayNumberMax = 65535;
