#include "tools/png.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t MaxDimension = 0x7FFFFFFFu;  // the format's limit

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// Length, type, data, and the CRC-32 of type and data.
void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data) {
    PutU32(out, static_cast<uint32_t>(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    const uint8_t* start = out.data() + typeAt;
    size_t left = out.size() - typeAt;
    while (left > 0) {
        const uInt step = left > 0x40000000u ? 0x40000000u : static_cast<uInt>(left);
        crc = crc32(crc, start, step);
        start += step;
        left -= step;
    }
    PutU32(out, static_cast<uint32_t>(crc));
}

}  // namespace

bool WritePng(const std::string& path, uint32_t width, uint32_t height,
              std::span<const uint8_t> rgb) {
    if (width == 0 || height == 0 || width > MaxDimension || height > MaxDimension) {
        return false;
    }
    const uint64_t rowBytes = uint64_t{width} * 3;
    if (rgb.size() != rowBytes * height) {
        return false;
    }

    // Every row starts with its filter type, 0: the bytes as they are.
    std::vector<uint8_t> raw;
    raw.reserve((rowBytes + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = rgb.subspan(y * rowBytes, rowBytes);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        return false;
    }
    packed.resize(packedSize);

    std::vector<uint8_t> header;
    PutU32(header, width);
    PutU32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // depth 8, RGB, deflate, filter 0, no interlace

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});

    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}
