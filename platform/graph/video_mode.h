#pragma once
// A video mode: the adapter it belongs to, its size, colours, aspect figure and palette. The
// driver file lists modes (driver_file.h), the kernel runs in one (graph.h), and the tools
// build them in code (standard_mode.h).
#include <cstdint>
#include <string_view>

#include "platform/graph/picture.h"

enum AdapterId : uint8_t {
    AdapterCga = 1,
    AdapterEga = 3,
    AdapterEga64 = 4,    // EGA with 64 KiB of video memory
    AdapterEgaMono = 5,  // EGA on a monochrome monitor
    AdapterVga = 9,
};

// Every adapter a driver file may name, with the name its readable source gives it.
struct AdapterName {
    std::string_view name;
    uint8_t id;
};
constexpr AdapterName Adapters[] = {
    {"CGA", AdapterCga},         {"EGA", AdapterEga}, {"EGA64", AdapterEga64},
    {"EGAMONO", AdapterEgaMono}, {"VGA", AdapterVga},
};

// The mode each adapter starts in when the program asks for detection.
constexpr uint8_t VgaDefaultMode = 2;  // 640 x 480, 16 colours

struct VideoMode {
    uint8_t adapter = 0;
    uint8_t number = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t colors = 0;
    uint16_t aspect = 10000;  // pixel width / height * 10000
    Palette palette{};
    bool operator==(const VideoMode&) const = default;
};
