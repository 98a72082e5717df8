// The animation writer of a build without a GIF library (the 32-bit replay): it writes
// nothing, and says so before the replay starts.
#include "tools/gif.h"

const bool GifAvailable = false;

bool LoadGifWriter(std::string& error) {
    error = "this build of balls-trace writes no GIF files";
    return false;
}

GifWriter::~GifWriter() = default;

bool GifWriter::Start(OutputFile&, uint32_t, uint32_t, std::span<const Rgb>, std::string& error) {
    error = "this build of balls-trace writes no GIF files";
    return false;
}

bool GifWriter::AddFrame(const uint8_t*, uint16_t, std::string& error) {
    error = "this build of balls-trace writes no GIF files";
    return false;
}

bool GifWriter::Finish(std::string& error) {
    error = "this build of balls-trace writes no GIF files";
    return false;
}
