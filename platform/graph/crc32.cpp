#include "platform/graph/crc32.h"

#include <array>

namespace {

// The remainder of each byte value, reflected: the usual table of 256 words.
constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < table.size(); ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c >> 1) ^ ((c & 1u) != 0 ? 0xEDB88320u : 0u);
        }
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> Table = MakeTable();

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (const uint8_t b : bytes) {
        c = Table[(c ^ b) & 0xFFu] ^ (c >> 8);
    }
    return ~c;
}
