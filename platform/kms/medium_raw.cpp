/*
 * Runs a small state machine over the bytes, whose state outlasts the call, so one decoder must
 * see one keyboard's bytes in order.
 */
#include "platform/kms/medium_raw.h"

namespace {

constexpr uint8_t Release = 0x80;
constexpr uint8_t Low = 0x7f;

}  // namespace

void MediumRawDecoder::Decode(std::span<const uint8_t> bytes, std::vector<KeyEvent>& out) {
    for (const uint8_t byte : bytes) {
        if (pending_ == 2) {
            high_ = byte & Low;
            pending_ = 1;
        } else if (pending_ == 1) {
            // Code 300 is 2 * 128 + 44: its press comes as 0, 0x82, 0xac.
            out.push_back({(high_ << 7) | (byte & Low), !release_});
            pending_ = 0;
        } else if ((byte & Low) == 0) {
            release_ = (byte & Release) != 0;
            pending_ = 2;
        } else {
            out.push_back({static_cast<uint32_t>(byte & Low), (byte & Release) == 0});
        }
    }
}
