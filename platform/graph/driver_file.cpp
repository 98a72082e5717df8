/*
 * Turns a list of video modes into the bytes of a driver file and back. Numbers are little-endian:
 * a header with signature, version and mode count comes first, then fixed-size mode records, then
 * a CRC-32 of everything before it. Parsing settles the size and checksum before it reads a
 * record, and a single bad field rejects the whole file rather than giving a partial list. Reading
 * and writing must keep the same offsets.
 */
#include "platform/graph/driver_file.h"

#include <algorithm>
#include <iterator>

#include "platform/graph/crc32.h"

namespace {

// Converting line ends would alter the CR LF or the lone LF, so a file damaged that way already
// fails here.
constexpr std::array<uint8_t, 8> Signature = {'G', 'D', 'R', 'V', '\r', '\n', 0x1a, '\n'};
constexpr uint16_t FormatVersion = 1;

uint16_t Get16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t Get32(std::span<const uint8_t> b, size_t at) {
    // Each byte is widened before its shift: as a plain int, 0x80 << 24 would not fit.
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Lowest byte first: 0x12345678 goes out as 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

bool AllZero(std::span<const uint8_t> b) {
    return std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; });
}

bool KnownAdapter(uint8_t id) {
    return std::any_of(std::begin(Adapters), std::end(Adapters),
                       [id](const AdapterName& a) { return a.id == id; });
}

}  // namespace

// Overwrites the last four bytes with the CRC of those before them, so it must run after the final
// change to the content. A buffer under four bytes is left alone.
void SealDriverFile(std::span<uint8_t> bytes) {
    if (bytes.size() < 4) {
        return;
    }
    const size_t crcAt = bytes.size() - 4;
    const uint32_t crc = Crc32(bytes.first(crcAt));
    for (size_t i = 0; i < 4; ++i) {
        bytes[crcAt + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
}

bool IsValidMode(const VideoMode& mode) {
    if (!KnownAdapter(mode.adapter) || mode.number > DriverMaxModeNumber) {
        return false;
    }
    if (mode.width < 1 || mode.width > DriverMaxSide || mode.height < 1 ||
        mode.height > DriverMaxSide) {
        return false;
    }
    // This also keeps the palette range below within the array.
    if (mode.colors < 2 || mode.colors > mode.palette.size()) {
        return false;
    }
    if (mode.aspect < DriverMinAspect || mode.aspect > DriverMaxAspect) {
        return false;
    }
    // Entries past the colours in use must be zero: with 16 colours, entry 16 onwards.
    return std::all_of(mode.palette.begin() + mode.colors, mode.palette.end(),
                       [](const Rgb& c) { return c == Rgb{}; });
}

std::optional<DriverFile> ParseDriverFile(std::span<const uint8_t> bytes) {
    // The header and the checksum first: together they say how long the file must be.
    if (bytes.size() < DriverHeaderSize + 4 || bytes.size() > DriverMaxFileSize) {
        return std::nullopt;
    }
    if (!std::equal(Signature.begin(), Signature.end(), bytes.begin())) {
        return std::nullopt;
    }
    if (Get16(bytes, 8) != FormatVersion) {
        return std::nullopt;
    }
    const size_t count = Get16(bytes, 10);
    if (count < 1 || count > DriverMaxModes) {
        return std::nullopt;
    }
    // An exact match, so neither a cut record nor trailing bytes pass, and the record spans below
    // stay inside the file.
    if (bytes.size() != DriverHeaderSize + count * DriverModeRecordSize + 4) {
        return std::nullopt;
    }
    if (!AllZero(bytes.subspan(12, 4))) {
        return std::nullopt;
    }
    const size_t crcAt = bytes.size() - 4;
    if (Get32(bytes, crcAt) != Crc32(bytes.first(crcAt))) {
        return std::nullopt;
    }

    DriverFile file;
    file.modes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::span<const uint8_t> rec =
            bytes.subspan(DriverHeaderSize + i * DriverModeRecordSize, DriverModeRecordSize);
        VideoMode mode;
        mode.adapter = rec[0];
        mode.number = rec[1];
        mode.width = Get16(rec, 2);
        mode.height = Get16(rec, 4);
        mode.colors = Get16(rec, 6);
        mode.aspect = Get16(rec, 8);
        if (!AllZero(rec.subspan(10, 2))) {
            return std::nullopt;
        }
        for (size_t c = 0; c < mode.palette.size(); ++c) {
            // Three bytes a colour from offset 12: colour 2 is at 18, 19 and 20.
            mode.palette[c] = Rgb{rec[12 + 3 * c], rec[13 + 3 * c], rec[14 + 3 * c]};
        }
        // The search covers the modes accepted so far, so a repeated adapter and number pair
        // rejects the file.
        if (!IsValidMode(mode) || FindMode(file, mode.adapter, mode.number) != nullptr) {
            return std::nullopt;
        }
        file.modes.push_back(mode);
    }
    return file;
}

std::vector<uint8_t> SerializeDriverFile(const DriverFile& file) {
    std::vector<uint8_t> out;
    out.reserve(DriverHeaderSize + file.modes.size() * DriverModeRecordSize + 4);
    out.insert(out.end(), Signature.begin(), Signature.end());
    Put16(out, FormatVersion);
    Put16(out, static_cast<uint16_t>(file.modes.size()));
    // Bytes 12 to 15, which parsing requires to be zero.
    Put32(out, 0);
    for (const VideoMode& mode : file.modes) {
        out.push_back(mode.adapter);
        out.push_back(mode.number);
        Put16(out, mode.width);
        Put16(out, mode.height);
        Put16(out, mode.colors);
        Put16(out, mode.aspect);
        Put16(out, 0);
        for (const Rgb& c : mode.palette) {
            out.push_back(c.r);
            out.push_back(c.g);
            out.push_back(c.b);
        }
    }
    // Room for the checksum; without it, sealing would overwrite the end of the last palette.
    Put32(out, 0);
    SealDriverFile(out);
    return out;
}

// The result points into `file.modes`, so it holds only while that vector is neither changed nor
// destroyed; null when nothing matches.
const VideoMode* FindMode(const DriverFile& file, uint8_t adapter, uint8_t number) {
    for (const VideoMode& mode : file.modes) {
        if (mode.adapter == adapter && mode.number == number) {
            return &mode;
        }
    }
    return nullptr;
}
