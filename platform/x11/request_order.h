#pragma once
// Whether an event came before the server had handled one of the program's requests: the
// present (present.cpp) keeps the number of its last whole put, and the events (events.cpp)
// drop an exposure that put has painted already. Pure.
#include <cstdint>

// True when an event numbered `eventSequence` came before request number `request` was
// handled. Both are numbered as the connection library widens them (an event's
// full_sequence, a cookie's sequence): the server's own 16 bits wrap after 65536 requests,
// well within a run.
constexpr bool CameBefore(uint32_t eventSequence, uint32_t request) {
    return static_cast<int32_t>(eventSequence - request) < 0;
}
