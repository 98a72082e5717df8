// The console keyboard's medium-raw bytes as key events: one byte a key below 128, three for
// the others, each event whole however the reads cut the bytes.
#include "platform/kms/medium_raw.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <vector>

namespace {

// Feeds a MediumRawDecoder chunks of bytes, each inner vector standing for one read, and compares
// the key events that come out. One decoder serves all the chunks of a case, because a three-byte
// code cut by a read must be carried over to the next call.
std::vector<KeyEvent> Decoded(const std::vector<std::vector<uint8_t>>& reads) {
    MediumRawDecoder decoder;
    std::vector<KeyEvent> events;
    for (const auto& bytes : reads) {
        decoder.Decode(bytes, events);
    }
    return events;
}

TEST(MediumRaw, EventsOutOfTheReadsAsTheyCome) {
    const struct {
        const char* what;
        // In a three-byte code the first byte is 0x00 for a press or 0x80 for a release, and the
        // next two carry seven bits each, high part first: 0x81, 0x94 is 1 * 128 + 20 = 148.
        std::vector<std::vector<uint8_t>> reads;
        std::vector<KeyEvent> events;
    } cases[] = {
        {"a press and its release", {{KEY_A, KEY_A | 0x80}}, {{KEY_A, true}, {KEY_A, false}}},
        {"the last one-byte code", {{0x7f}}, {{0x7f, true}}},
        {"a code past 127 (KEY_PROG1, 148)", {{0x00, 0x81, 0x94}}, {{148, true}}},
        {"its release", {{0x80, 0x81, 0x94}}, {{148, false}}},
        {"a large code (KEY_MACRO1, 656)", {{0x00, 0x85, 0x90}}, {{656, true}}},
        {"three bytes over three reads, then more",
         {{0x00}, {0x81}, {0x94, KEY_B}},
         {{148, true}, {KEY_B, true}}},
        {"a byte-one code right after a three-byte one",
         {{KEY_LEFTCTRL, 0x00, 0x81, 0x94, KEY_LEFTCTRL | 0x80}},
         {{KEY_LEFTCTRL, true}, {148, true}, {KEY_LEFTCTRL, false}}},
        {"nothing read", {{}}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decoded(c.reads), c.events) << c.what;
    }
}

}  // namespace
