#pragma once
// The graphics kernel's tests on the memory display: a driver file on disk, video memory as
// the kernel holds it, and a fixture that starts each test with the kernel closed in a scratch
// directory. Used by graph_open_test.cpp and graph_draw_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/graph/driver_file.h"
#include "platform/graph/graph.h"
#include "platform/graph/standard_mode.h"
#include "platform/memory/memory_platform.h"
#include "tests/unit/support/scratch_dir.h"
#include "tests/unit/support/test_modes.h"
#include "tests/unit/support/whole_file.h"

inline const VideoMode Vga = Mode(AdapterVga, VgaDefaultMode, 640, 480, 16, 10000);
inline const VideoMode EgaHigh = Mode(AdapterEga, 1, 640, 350, 16, 7750);

inline std::vector<uint8_t> DriverBytes(std::vector<VideoMode> modes) {
    return SerializeDriverFile(DriverFile{std::move(modes)});
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    WriteWholeFile(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

// Video memory as the kernel holds it.
struct Screen {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    static Screen Current() {
        const VideoView v = GetVideoMemory();
        Screen s{v.width, v.height, {}};
        if (v.pixels != nullptr) {
            s.pixels.assign(v.pixels, v.pixels + static_cast<size_t>(v.width) * v.height);
        }
        return s;
    }
    static Screen Blank(int32_t w, int32_t h) {
        return {w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    }
    void set(int32_t x, int32_t y, uint8_t c) { pixels[y * width + x] = c; }
    uint8_t at(int32_t x, int32_t y) const { return pixels[y * width + x]; }
};

inline testing::AssertionResult SamePixels(const Screen& got, const Screen& want) {
    if (got.width != want.width || got.height != want.height) {
        return testing::AssertionFailure() << "size " << got.width << "x" << got.height
                                           << ", expected " << want.width << "x" << want.height;
    }
    for (int32_t y = 0; y < got.height; ++y) {
        for (int32_t x = 0; x < got.width; ++x) {
            if (got.at(x, y) != want.at(x, y)) {
                return testing::AssertionFailure()
                       << "first difference at (" << x << ", " << y << "): " << int{got.at(x, y)}
                       << ", expected " << int{want.at(x, y)};
            }
        }
    }
    return testing::AssertionSuccess();
}

// Every test starts with the kernel closed, the memory display reset and the result code 0,
// in a scratch directory that is the current one; the old current directory comes back after.
class GraphTest : public testing::Test {
  protected:
    void SetUp() override {
        CloseIfOpen();
        memory_platform::Reset();
        dir_.Enter();
    }

    void TearDown() override {
        CloseIfOpen();
        memory_platform::Reset();
    }

    static void CloseIfOpen() {
        if (GetVideoMemory().width != 0) {
            CloseGraph();
        }
        GraphResult();
    }

    // InitGraph with detection from the current directory; returns GraphResult.
    static int16_t Detect(const std::string& path = "") {
        int16_t driver = ::Detect;
        int16_t mode = 0;
        InitGraph(driver, mode, path);
        return GraphResult();
    }

    const std::filesystem::path& dir() const { return dir_.Path(); }

  private:
    ScratchDir dir_;
};
