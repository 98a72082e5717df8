// Any bytes through the driver-file parser: it must never read outside them or fail in any
// other way, and a file it accepts must be valid in every record and be written back byte for
// byte. Each input is tried as it is and once more with its last four bytes replaced by the
// right checksum, so that the fuzzer gets past the checksum to the checks behind it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "platform/graph/driver_file.h"

namespace {

void Check(std::span<const uint8_t> bytes) {
    const std::optional<DriverFile> file = ParseDriverFile(bytes);
    if (!file) {
        return;
    }
    if (file->modes.empty() || file->modes.size() > DriverMaxModes) {
        std::abort();
    }
    for (const VideoMode& mode : file->modes) {
        if (!IsValidMode(mode) || FindMode(*file, mode.adapter, mode.number) != &mode) {
            std::abort();
        }
    }
    const std::vector<uint8_t> written = SerializeDriverFile(*file);
    if (!std::equal(written.begin(), written.end(), bytes.begin(), bytes.end())) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    Check(bytes);
    if (size >= 4) {
        // An exact-size copy, so that the sanitizer still sees any read past the end.
        std::vector<uint8_t> sealed(bytes.begin(), bytes.end());
        SealDriverFile(sealed);
        Check(sealed);
    }
    return 0;
}
