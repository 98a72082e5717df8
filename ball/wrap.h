#pragma once
// Two's-complement wrap of a wider sum into a narrow field: what the ball records and the
// random source's range argument keep of a value.
#include <cstdint>

inline int8_t Wrap8(int32_t v) {
    return static_cast<int8_t>(static_cast<uint8_t>(v));
}

inline int16_t Wrap16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// The low 16 bits as an unsigned value.
inline uint16_t Low16(int32_t v) {
    return static_cast<uint16_t>(v);
}
