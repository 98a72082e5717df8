// The device-driver file: checksum, the parser's verdict on valid and damaged files, the
// writer, and the file the build generates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/graph/crc32.h"
#include "platform/graph/driver_file.h"
#include "platform/graph/standard_mode.h"
#include "tests/unit/support/test_modes.h"

namespace {

// Feeds the checksum, the writer and the parser input whose right result is known beforehand. The
// damage tests share one path: SampleFile builds modes, SerializeDriverFile turns them into bytes,
// the bytes are cut, flipped or edited, and ParseDriverFile must return an empty optional. Edits
// meant for the checks behind the checksum go through Resealed first, since a stale checksum would
// explain the refusal by itself. The last test reads a file from the build directory, so the build
// must have generated it.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Three modes: the 16-colour VGA default, a two-colour mode (its palette mostly zero) and a
// mode at the low ends of the ranges.
DriverFile SampleFile() {
    DriverFile f;
    // The order of these modes matters: the damage table edits Record(0) as the 16-colour VGA mode
    // and Record(1) as the two-colour one.
    f.modes.push_back(Mode(AdapterVga, VgaDefaultMode, 640, 480, 16, 10000));
    f.modes.push_back(Mode(AdapterEgaMono, 3, 640, 350, 2, 7750));
    f.modes.push_back(Mode(AdapterCga, 0, 1, 1, 2, 1000));
    return f;
}

// Takes its argument by value, so the caller's bytes keep their old checksum and only the returned
// copy carries the new one.
std::vector<uint8_t> Resealed(std::vector<uint8_t> bytes) {
    SealDriverFile(bytes);
    return bytes;
}

// Stores the low byte first: 4097 is 0x1001 and becomes 01 10. Nothing checks the range, so the
// caller must keep at + 1 inside the vector.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Offset of record i in the file. Within a record the tests count adapter at 0, mode number at 1,
// width at 2, height at 4, colours at 6, aspect at 8, two reserved bytes at 10 and the palette
// from 12, three bytes an entry.
constexpr size_t Record(size_t i) {
    return DriverHeaderSize + i * DriverModeRecordSize;
}

// Published check values of this CRC (the same as zlib's crc32 and the PNG format's).
TEST(Crc32, GivesTheKnownAnswers) {
    std::vector<uint8_t> ascending(2048);
    // The cast wraps after 255, so the 2048 bytes are the run 0 to 255 eight times over; its first
    // 32 bytes serve as a case of their own.
    for (size_t i = 0; i < ascending.size(); ++i) {
        ascending[i] = static_cast<uint8_t>(i);
    }
    const std::vector<uint8_t> zeros(32, 0x00);
    const std::vector<uint8_t> ones(32, 0xFF);
    const struct {
        std::span<const uint8_t> bytes;
        uint32_t crc;
    } cases[] = {
        {{}, 0x00000000u},
        {Bytes("a"), 0xE8B7BE43u},
        {Bytes("abc"), 0x352441C2u},
        {Bytes("123456789"), 0xCBF43926u},
        {Bytes("message digest"), 0x20159D7Fu},
        {Bytes("abcdefghijklmnopqrstuvwxyz"), 0x4C2750BDu},
        {Bytes("The quick brown fox jumps over the lazy dog"), 0x414FA339u},
        {zeros, 0x190A55ADu},
        {ones, 0xFF6CAB0Bu},
        {std::span<const uint8_t>(ascending).first(32), 0x91267E8Au},
        {ascending, 0x9F5EDD58u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Crc32(c.bytes), c.crc) << c.bytes.size() << " bytes";
    }
}

TEST(DriverFile, RoundTripsThroughBytes) {
    const DriverFile file = SampleFile();
    const std::vector<uint8_t> bytes = SerializeDriverFile(file);
    // Header, three records of fixed size and four checksum bytes, with no padding between or
    // after them.
    ASSERT_EQ(bytes.size(), DriverHeaderSize + 3 * DriverModeRecordSize + 4);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(bytes.data()), 8),
              std::string_view("GDRV\r\n\x1a\n", 8));

    const std::optional<DriverFile> parsed = ParseDriverFile(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->modes, file.modes);
    // Writing the parsed modes again must give identical bytes, so the parser loses nothing that
    // the writer stores.
    EXPECT_EQ(SerializeDriverFile(*parsed), bytes);
}

TEST(DriverFile, AcceptsEveryFieldAtBothEndsOfItsRange) {
    DriverFile file;
    // 32 modes: both ends of every range, and one number used by two adapters.
    const uint8_t adapters[] = {AdapterCga, AdapterEga, AdapterEga64, AdapterEgaMono, AdapterVga};
    for (uint8_t n = 0; n < 16; ++n) {
        // The remainders mix the two ends of the ranges: n = 0 gives 1 x 4096 with 2 colours and
        // aspect 1000, n = 1 gives 4096 x 1 with 16 colours and aspect 40000.
        file.modes.push_back(Mode(adapters[n % 2], n, n % 3 ? 4096 : 1, n % 5 ? 1 : 4096,
                                  n % 4 ? 16 : 2, n % 7 ? 40000 : 1000));
        // Takes the adapter from the last three of the list while the mode above uses the first
        // two. Both share number n, yet no pair of adapter and number repeats, which the parser
        // would refuse.
        file.modes.push_back(Mode(adapters[2 + n % 3], n, 640, 480, 16, 10000));
    }
    ASSERT_EQ(file.modes.size(), DriverMaxModes);
    const std::vector<uint8_t> bytes = SerializeDriverFile(file);
    EXPECT_EQ(bytes.size(), DriverMaxFileSize);
    const std::optional<DriverFile> parsed = ParseDriverFile(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->modes, file.modes);
}

TEST(DriverFile, RefusesEveryTruncationAndAnExtraByte) {
    const std::vector<uint8_t> bytes = SerializeDriverFile(SampleFile());
    // Starts with zero bytes and stops one short of the full length, so the complete file is not
    // among the refusals.
    for (size_t n = 0; n < bytes.size(); ++n) {
        EXPECT_FALSE(ParseDriverFile(std::span(bytes).first(n))) << "first " << n << " bytes";
    }
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(ParseDriverFile(longer));
}

TEST(DriverFile, RefusesEverySingleBitFlip) {
    const std::vector<uint8_t> bytes = SerializeDriverFile(SampleFile());
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            // A fresh copy for each flip keeps the damage to one bit. The loops also reach the
            // checksum bytes at the end, where the data is intact and the stored value is wrong.
            std::vector<uint8_t> damaged = bytes;
            damaged[at] ^= static_cast<uint8_t>(1 << bit);
            EXPECT_FALSE(ParseDriverFile(damaged)) << "byte " << at << " bit " << bit;
        }
    }
}

// Damage that keeps the checksum right: only the range checks can catch it.
TEST(DriverFile, RefusesNonsenseUnderAValidChecksum) {
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    const auto field16 = [](size_t at, uint16_t v) -> Edit {
        // Captures by value because the returned edit runs later, after the parameters of this
        // helper are gone.
        return [=](std::vector<uint8_t>& b) { Put16(b, at, v); };
    };
    const auto byte = [](size_t at, uint8_t v) -> Edit {
        return [=](std::vector<uint8_t>& b) { b[at] = v; };
    };
    const size_t vga = Record(0);
    const size_t mono = Record(1);
    const struct {
        const char* what;
        Edit edit;
    } cases[] = {
        {"signature", byte(3, 'X')},
        {"signature line end", byte(4, '\n')},
        {"version 0", field16(8, 0)},
        {"version 2", field16(8, 2)},
        {"count one less than the records", field16(10, 2)},
        {"header reserved byte 0", byte(12, 1)},
        {"header reserved byte 3", byte(15, 0x80)},
        {"adapter 0", byte(vga + 0, 0)},
        {"adapter 2", byte(vga + 0, 2)},
        {"adapter 255", byte(vga + 0, 255)},
        {"mode number 16", byte(vga + 1, 16)},
        {"mode number 255", byte(vga + 1, 255)},
        {"width 0", field16(vga + 2, 0)},
        {"width 4097", field16(vga + 2, 4097)},
        {"width 65535", field16(vga + 2, 65535)},
        {"height 0", field16(vga + 4, 0)},
        {"height 4097", field16(vga + 4, 4097)},
        {"height 65535", field16(vga + 4, 65535)},
        {"colours 0", field16(vga + 6, 0)},
        {"colours 1", field16(vga + 6, 1)},
        {"colours 17", field16(vga + 6, 17)},
        {"colours 300", field16(vga + 6, 300)},
        {"aspect 0", field16(vga + 8, 0)},
        {"aspect 999", field16(vga + 8, 999)},
        {"aspect 40001", field16(vga + 8, 40001)},
        {"aspect 65535", field16(vga + 8, 65535)},
        {"record reserved", byte(vga + 10, 1)},
        {"record reserved high byte", byte(mono + 11, 1)},
        {"palette entry past two colours", byte(mono + 12 + 3 * 2 + 2, 1)},
        {"last palette entry past two colours", byte(mono + 12 + 3 * 15, 0xFF)},
        {"16 colours -> 15 leaves entry 15 set", field16(vga + 6, 15)},
        {"duplicate mode",
         [=](std::vector<uint8_t>& b) {
             // Gives the second record the adapter and number of the first and leaves its size,
             // colours and palette alone: the pair by itself makes a duplicate.
             b[mono + 0] = AdapterVga;
             b[mono + 1] = VgaDefaultMode;
         }},
    };
    const std::vector<uint8_t> valid = SerializeDriverFile(SampleFile());
    // The undamaged file has to parse, or the refusals below would prove nothing about the edits.
    ASSERT_TRUE(ParseDriverFile(valid));
    for (const auto& c : cases) {
        // Each edit starts from the valid bytes again, so a refusal can be traced to the one row
        // named in the message.
        std::vector<uint8_t> bytes = valid;
        c.edit(bytes);
        EXPECT_FALSE(ParseDriverFile(Resealed(bytes))) << c.what;
    }
}

TEST(DriverFile, RefusesModeCountsOutsideOneToTheLimitEvenWhenTheSizeFits) {
    // No records at all: a header and a checksum.
    std::vector<uint8_t> empty = SerializeDriverFile(SampleFile());
    // Keeps the header and four more bytes. Those four are left over from the first record until
    // Resealed writes the checksum there.
    empty.resize(DriverHeaderSize + 4);
    Put16(empty, 10, 0);
    EXPECT_FALSE(ParseDriverFile(Resealed(empty)));

    // 33 well-formed records, the size matching the count.
    DriverFile many;
    // Sixteen rounds of two modes make 32, the most a file may hold; the CGA mode after the loop
    // is the 33rd.
    for (uint8_t n = 0; n < 16; ++n) {
        many.modes.push_back(Mode(AdapterEga, n, 640, 350, 16, 7750));
        many.modes.push_back(Mode(AdapterVga, n, 640, 480, 16, 10000));
    }
    many.modes.push_back(Mode(AdapterCga, 0, 320, 200, 4, 8333));
    const std::vector<uint8_t> bytes = SerializeDriverFile(many);
    // The writer does not enforce the limit: it produces a file one record too long, and the
    // refusal has to come from the parser.
    ASSERT_EQ(bytes.size(), DriverMaxFileSize + DriverModeRecordSize);
    EXPECT_FALSE(ParseDriverFile(bytes));
}

TEST(DriverFile, FindModeMatchesAdapterAndNumber) {
    const DriverFile file = SampleFile();
    const VideoMode* vga = FindMode(file, AdapterVga, VgaDefaultMode);
    ASSERT_NE(vga, nullptr);
    EXPECT_EQ(vga->height, 480);
    // Comparing addresses shows that FindMode returns a pointer into the file's own list, so the
    // result is valid only as long as that list is neither changed nor destroyed.
    EXPECT_EQ(FindMode(file, AdapterEgaMono, 3), &file.modes[1]);
    // Number 3 exists, but under another adapter; the next check turns this round, with a known
    // number under an adapter the file lacks.
    EXPECT_EQ(FindMode(file, AdapterVga, 3), nullptr);
    EXPECT_EQ(FindMode(file, AdapterEga, VgaDefaultMode), nullptr);
    EXPECT_EQ(FindMode(DriverFile{}, AdapterVga, VgaDefaultMode), nullptr);
}

TEST(GeneratedDriverFile, HoldsTheVgaDefaultModeAndReadsBackExactly) {
    const std::string path = std::string(BALLS_BUILD_DIR) + "/EGAVGA.DRV";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path << " is missing: the build generates it";
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};

    const std::optional<DriverFile> file = ParseDriverFile(bytes);
    ASSERT_TRUE(file) << path << " does not parse";
    // Byte equality ties the generated file to the same writer layout that the tests above check.
    EXPECT_EQ(SerializeDriverFile(*file), bytes);
    EXPECT_GE(file->modes.size(), 3u) << "the file describes a family of modes";

    const VideoMode* vga = FindMode(*file, AdapterVga, VgaDefaultMode);
    ASSERT_NE(vga, nullptr);
    EXPECT_EQ(vga->width, 640);
    EXPECT_EQ(vga->height, 480);
    EXPECT_EQ(vga->colors, 16);
    EXPECT_EQ(vga->aspect, 10000);
    EXPECT_EQ(vga->palette, StandardPalette);

    // The source spells its palettes out for the reader; they are the standard colours.
    for (const VideoMode& mode : file->modes) {
        SCOPED_TRACE("adapter " + std::to_string(mode.adapter) + " mode " +
                     std::to_string(mode.number));
        // A 16-colour mode must match the standard palette entry by entry. For smaller modes the
        // loop below asks only that each used colour occurs somewhere in it, in whatever order.
        if (mode.colors == 16) {
            EXPECT_EQ(mode.palette, StandardPalette);
        }
        for (uint16_t c = 0; c < mode.colors; ++c) {
            EXPECT_NE(std::find(StandardPalette.begin(), StandardPalette.end(), mode.palette[c]),
                      StandardPalette.end())
                << "entry " << c;
        }
    }
}

}  // namespace
