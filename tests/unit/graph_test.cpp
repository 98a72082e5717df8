// The graphics kernel with the memory display: opening a mode from a driver file on disk (and
// every way that fails), the result codes and their texts, drawing into video memory, closing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/graph/driver_file.h"
#include "platform/graph/graph.h"
#include "platform/graph/raster.h"
#include "platform/graph/standard_mode.h"
#include "platform/memory/memory_platform.h"
#include "tests/unit/support/test_modes.h"

namespace fs = std::filesystem;

namespace {

// The arguments are adapter, mode number, width, height, colours and aspect. With an aspect of
// 10000 a circle has equal radii in both directions, which the show-and-hide test relies on when
// it passes the same radius twice.
const VideoMode Vga = Mode(AdapterVga, VgaDefaultMode, 640, 480, 16, 10000);
const VideoMode EgaHigh = Mode(AdapterEga, 1, 640, 350, 16, 7750);

// Gives the bytes of a driver file holding these modes in the order given. Tests write them with
// WriteFile, or damage them first to make a bad file.
std::vector<uint8_t> DriverBytes(std::vector<VideoMode> modes) {
    return SerializeDriverFile(DriverFile{std::move(modes)});
}

// Replaces the file if it exists; an empty vector makes an empty file. Relative paths land in the
// scratch directory, which the fixture has made current. A failed assertion returns from this
// helper only, so the calling test is marked failed but carries on.
void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out) << path;
}

// Video memory as the kernel holds it.
struct Screen {
    // Pixels are palette indices, one byte each, row after row from the top. The vector holds
    // width * height of them, or none when the kernel keeps no video memory.
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    // Copies the pixels, so the result stays as it was through later drawing or closing. With no
    // video memory the size is still taken over but the vector stays empty, and at must not be
    // used on it.
    static Screen Current() {
        const VideoView v = GetVideoMemory();
        Screen s{v.width, v.height, {}};
        if (v.pixels != nullptr) {
            s.pixels.assign(v.pixels, v.pixels + static_cast<size_t>(v.width) * v.height);
        }
        return s;
    }
    // The vector starts out as zeros, so the whole screen has colour 0, the state a newly opened
    // mode is expected to show.
    static Screen Blank(int32_t w, int32_t h) {
        return {w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    }
    // Neither accessor checks its arguments: x must be in 0 to width - 1 and y in 0 to height - 1.
    // On a screen 40 wide, (28, 15) is index 15 * 40 + 28 = 628.
    void set(int32_t x, int32_t y, uint8_t c) { pixels[y * width + x] = c; }
    uint8_t at(int32_t x, int32_t y) const { return pixels[y * width + x]; }
};

// Sizes are compared first, because the loops use the bounds of one screen to index both. The
// search runs row by row and stops at the first difference, so the message names the topmost one,
// and the leftmost in that row.
testing::AssertionResult SamePixels(const Screen& got, const Screen& want) {
    if (got.width != want.width || got.height != want.height) {
        return testing::AssertionFailure() << "size " << got.width << "x" << got.height
                                           << ", expected " << want.width << "x" << want.height;
    }
    for (int32_t y = 0; y < got.height; ++y) {
        for (int32_t x = 0; x < got.width; ++x) {
            if (got.at(x, y) != want.at(x, y)) {
                // The pixel values are turned into int because a uint8_t would be printed as a
                // character.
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
        // Closing comes before the reset because closing refreshes the display; in the other order
        // a leftover screen would add to the refresh count of the coming test.
        CloseIfOpen();
        memory_platform::Reset();
        // This is stored before anything below can fail, since TearDown runs even after a fatal
        // failure here and returns to it.
        oldCwd_ = fs::current_path();
        std::string templ = (fs::path(testing::TempDir()) / "graph_test_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of the string, and
        // templ holds the real name afterwards.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        fs::current_path(dir_);
    }

    void TearDown() override {
        CloseIfOpen();
        memory_platform::Reset();
        // The test must leave the scratch directory before it is deleted, or the process would be
        // left with a current directory that no longer exists.
        fs::current_path(oldCwd_);
        // The name is empty when the scratch directory could not be made, and then there is
        // nothing to remove.
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
    }

    static void CloseIfOpen() {
        // The width tells whether a screen is open. The pixels would not do, as they are also null
        // on an open screen without video memory.
        if (GetVideoMemory().width != 0) {
            CloseGraph();
        }
        // The value is dropped on purpose: reading the code sets it back to 0, so nothing carries
        // over into the next test.
        GraphResult();
    }

    // InitGraph with detection from the current directory; returns GraphResult.
    static int16_t Detect(const std::string& path = "") {
        // Inside the fixture the plain name means this method, so the constant asking for
        // detection needs the leading colons.
        int16_t driver = ::Detect;
        int16_t mode = 0;
        InitGraph(driver, mode, path);
        // The read also clears the code, so a second GraphResult after this helper gives GraphOk.
        // Tests that care about the chosen driver and mode call InitGraph themselves, since both
        // are local here.
        return GraphResult();
    }

    const fs::path& dir() const { return dir_; }

  private:
    fs::path oldCwd_;
    fs::path dir_;
};

TEST_F(GraphTest, DetectionOpensTheVgaDefaultModeFromTheDriverFile) {
    // The VGA mode is second in the file, so taking the first entry would open a screen 350 lines
    // high and fail below.
    WriteFile("EGAVGA.DRV", DriverBytes({EgaHigh, Vga}));
    int16_t driver = ::Detect;
    int16_t mode = 0;
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), GraphOk);
    EXPECT_EQ(GraphResult(), GraphOk);
    EXPECT_EQ(driver, AdapterVga);
    EXPECT_EQ(mode, VgaDefaultMode);
    EXPECT_EQ(GetMaxX(), 639);
    EXPECT_EQ(GetMaxY(), 479);
    EXPECT_EQ(GetMaxColor(), 15);
    EXPECT_TRUE(memory_platform::DisplayIsOpen());

    const VideoView view = GetVideoMemory();
    ASSERT_NE(view.palette, nullptr);
    EXPECT_EQ(*view.palette, StandardPalette);
    // A new screen must be all colour 0 before anything is drawn.
    EXPECT_TRUE(SamePixels(Screen::Current(), Screen::Blank(640, 480)));

    // Drawing starts in colour GetMaxColor.
    Rectangle(10, 10, 10, 10);
    EXPECT_EQ(Screen::Current().at(10, 10), 15);
}

TEST_F(GraphTest, TheModeReallyComesFromTheFile) {
    // The default VGA number is kept while size, colours and aspect differ from the usual mode, so
    // the results can come only from the file. 4 colours give a highest colour of 3, the entry
    // whose palette value is changed next.
    VideoMode odd = Mode(AdapterVga, VgaDefaultMode, 320, 200, 4, 8333);
    odd.palette[3] = Rgb{1, 2, 3};
    WriteFile("EGAVGA.DRV", DriverBytes({odd}));
    ASSERT_EQ(Detect(), GraphOk);
    EXPECT_EQ(GetMaxX(), 319);
    EXPECT_EQ(GetMaxY(), 199);
    EXPECT_EQ(GetMaxColor(), 3);
    EXPECT_EQ(*GetVideoMemory().palette, odd.palette);
}

TEST_F(GraphTest, LooksTheFileUpUnderThePathGiven) {
    fs::create_directory("drivers");
    WriteFile("drivers/EGAVGA.DRV", DriverBytes({Vga}));
    // A relative path, the same with a trailing slash and the full path must all reach one file.
    // Each call opens over the screen left by the one before.
    EXPECT_EQ(Detect("drivers"), GraphOk);
    EXPECT_EQ(Detect("drivers/"), GraphOk);
    EXPECT_EQ(Detect((dir() / "drivers").string()), GraphOk);
    CloseGraph();
    // The file exists only in the subdirectory, so an empty path, which means the current
    // directory, must not find it.
    EXPECT_EQ(Detect(""), GraphDriverNotFound) << "not in the current directory";
    EXPECT_EQ(Detect("elsewhere"), GraphDriverNotFound);
}

TEST_F(GraphTest, AnExplicitDriverAndModeAreLookedUpInTheFile) {
    WriteFile("EGAVGA.DRV", DriverBytes({EgaHigh, Vga}));
    int16_t driver = AdapterEga;
    int16_t mode = 1;
    InitGraph(driver, mode, "");
    ASSERT_EQ(GraphResult(), GraphOk);
    EXPECT_EQ(driver, AdapterEga);
    EXPECT_EQ(mode, 1);
    // The last line is one less than the height of 350.
    EXPECT_EQ(GetMaxY(), 349);

    const struct {
        int16_t driver, mode;
    } absent[] = {{AdapterEga, 2}, {AdapterCga, 0}, {AdapterVga, 300}, {-5, 1}, {600, 1}};
    for (const auto& c : absent) {
        // The table is const and InitGraph may change its arguments, so each call gets its own
        // copies.
        int16_t d = c.driver;
        int16_t m = c.mode;
        InitGraph(d, m, "");
        EXPECT_EQ(GraphResult(), GraphInvalidMode) << "driver " << c.driver << " mode " << c.mode;
    }
}

TEST_F(GraphTest, NoHardwareIsNotDetectedAndOpensNothing) {
    WriteFile("EGAVGA.DRV", DriverBytes({Vga}));
    // With a valid file in place, the missing hardware is the only cause of failure, and the code
    // must differ from that of a missing file.
    memory_platform::SetHardwarePresent(false);
    int16_t driver = ::Detect;
    int16_t mode = 0;
    InitGraph(driver, mode, "");
    EXPECT_EQ(GraphResult(), GraphNotDetected);
    EXPECT_FALSE(memory_platform::DisplayIsOpen());
    EXPECT_EQ(GetVideoMemory().pixels, nullptr);
    EXPECT_EQ(GetMaxX(), 0);
}

TEST_F(GraphTest, AMissingFileIsNotFoundAndTheCodeIsReadOnce) {
    EXPECT_EQ(Detect(), GraphDriverNotFound);
    // The helper has consumed the error code, and this second read shows that it was reset.
    EXPECT_EQ(GraphResult(), GraphOk);
    EXPECT_FALSE(memory_platform::DisplayIsOpen());
    EXPECT_EQ(GetVideoMemory().pixels, nullptr);
}

TEST_F(GraphTest, AnythingElseWrongWithTheFileIsAnInvalidDriver) {
    const std::vector<uint8_t> valid = DriverBytes({Vga});
    std::vector<uint8_t> flipped = valid;
    // Changing one bit keeps the length, so a check of the size alone would accept this file.
    flipped[20] ^= 0x04;
    // The limit is passed by a single byte, and the valid driver copied to the front shows that
    // data after a good beginning is not ignored.
    std::vector<uint8_t> tooLong(DriverMaxFileSize + 1, 0);
    std::copy(valid.begin(), valid.end(), tooLong.begin());

    // Each case makes its own kind of object under the driver's name. The loader has to refuse the
    // FIFO without waiting for a writer, and must not read /dev/zero to an end that never comes;
    // either would hang the test.
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a flipped bit", [&] { WriteFile("EGAVGA.DRV", flipped); }},
        {"truncated",
         [&] {
             WriteFile("EGAVGA.DRV", {valid.begin(), valid.end() - 1});
         }},
        {"empty", [&] { WriteFile("EGAVGA.DRV", {}); }},
        {"too long", [&] { WriteFile("EGAVGA.DRV", tooLong); }},
        {"a directory", [] { fs::create_directory("EGAVGA.DRV"); }},
        {"a FIFO with no writer", [] { ASSERT_EQ(mkfifo("EGAVGA.DRV", 0600), 0); }},
        {"a link to /dev/zero", [] { fs::create_symlink("/dev/zero", "EGAVGA.DRV"); }},
        {"a sparse 1 GiB file",
         [] {
             const int fd = open("EGAVGA.DRV", O_WRONLY | O_CREAT | O_TRUNC, 0600);
             ASSERT_GE(fd, 0);
             // This stretches the file to 1073741824 bytes without writing them, so the length is
             // large while the disk use stays small.
             EXPECT_EQ(ftruncate(fd, off_t{1} << 30), 0);
             close(fd);
         }},
    };
    for (const auto& c : cases) {
        // Removes whatever the previous case left, of any kind, without following a link.
        // Otherwise a write after the link case would go to its target, and making a directory or
        // FIFO under a name in use would fail.
        fs::remove_all("EGAVGA.DRV");
        c.make();
        EXPECT_EQ(Detect(), GraphInvalidDriver) << c.what;
        EXPECT_FALSE(memory_platform::DisplayIsOpen()) << c.what;
    }
}

TEST_F(GraphTest, AValidFileWithoutTheDefaultModeIsAnInvalidMode) {
    // No entry has both the VGA adapter and its default number, though one has the adapter and
    // another the number. Matching on just one of the two would wrongly open a mode.
    WriteFile("EGAVGA.DRV", DriverBytes({EgaHigh, Mode(AdapterVga, 1, 640, 350, 16, 7750),
                                         Mode(AdapterEga, VgaDefaultMode, 640, 480, 16, 10000)}));
    EXPECT_EQ(Detect(), GraphInvalidMode);
    EXPECT_FALSE(memory_platform::DisplayIsOpen());
}

TEST_F(GraphTest, ADisplayThatCannotOpenIsAGraphicsErrorAndNothingStaysOpen) {
    WriteFile("EGAVGA.DRV", DriverBytes({Vga}));
    memory_platform::SetDisplayOpenResult(DisplayOpenResult::CannotShow);
    EXPECT_EQ(Detect(), GraphError);
    EXPECT_FALSE(memory_platform::DisplayIsOpen());
    EXPECT_EQ(GetVideoMemory().pixels, nullptr);
    EXPECT_EQ(GetMaxColor(), 0);
    // Nothing stayed open after the failure, so the drawing call leaves its own code,
    // GraphNotInstalled.
    Rectangle(0, 0, 5, 5);
    EXPECT_EQ(GraphResult(), GraphNotInstalled);
}

TEST_F(GraphTest, ADisplayThatGoesWhileOpeningIsNoHardware) {
    WriteFile("EGAVGA.DRV", DriverBytes({Vga}));
    // The hardware is found but disappears during the open, which is reported like absent hardware
    // and not as GraphError.
    memory_platform::SetDisplayOpenResult(DisplayOpenResult::Gone);
    EXPECT_EQ(Detect(), GraphNotDetected);
    EXPECT_FALSE(memory_platform::DisplayIsOpen());
    EXPECT_EQ(GetVideoMemory().pixels, nullptr);
}

TEST_F(GraphTest, InitGraphWhileOpenClosesFirstAndStartsOverCleared) {
    WriteFile("EGAVGA.DRV", DriverBytes({Vga}));
    ASSERT_EQ(Detect(), GraphOk);
    SetColor(3);
    Rectangle(1, 1, 638, 478);
    ASSERT_EQ(Detect(), GraphOk);
    // Refreshing is part of closing, so a count of 1 shows that the old screen was closed once and
    // that opening the new one added nothing.
    EXPECT_EQ(memory_platform::RefreshCount(), 1) << "the first screen was closed";
    EXPECT_TRUE(memory_platform::DisplayIsOpen());
    EXPECT_TRUE(SamePixels(Screen::Current(), Screen::Blank(640, 480)));
    // No SetColor since the second open: a colour left over from the first screen would give 3
    // here.
    Rectangle(2, 2, 2, 2);
    EXPECT_EQ(Screen::Current().at(2, 2), 15) << "the current colour is back to GetMaxColor";
}

TEST_F(GraphTest, CloseGraphShowsTheScreenOnceClosesItAndReleasesVideoMemory) {
    WriteFile("EGAVGA.DRV", DriverBytes({Vga}));
    ASSERT_EQ(Detect(), GraphOk);
    // This fixes the starting point, so the 1 after CloseGraph can come only from closing.
    ASSERT_EQ(memory_platform::RefreshCount(), 0);
    CloseGraph();
    EXPECT_EQ(GraphResult(), GraphOk);
    EXPECT_EQ(memory_platform::RefreshCount(), 1);
    EXPECT_FALSE(memory_platform::DisplayIsOpen());
    EXPECT_EQ(GetVideoMemory().pixels, nullptr);
    // Without a screen the highest coordinates and colour are 0, not the -1 that subtracting one
    // from a size of 0 would give.
    EXPECT_EQ(GetMaxX(), 0);
    EXPECT_EQ(GetMaxY(), 0);
    EXPECT_EQ(GetMaxColor(), 0);
}

TEST_F(GraphTest, CallsWithoutAnOpenScreenDoNothingButLeaveNotInstalled) {
    // The lambdas capture nothing, so they convert to plain function pointers.
    const struct {
        const char* what;
        void (*call)();
    } calls[] = {
        {"SetColor", [] { SetColor(1); }},
        {"Circle", [] { Circle(10, 10, 5); }},
        {"Rectangle", [] { Rectangle(1, 1, 5, 5); }},
        {"CloseGraph", [] { CloseGraph(); }},
    };
    for (const auto& c : calls) {
        c.call();
        // Reading here also clears the code, so a call that reported nothing would show GraphOk
        // and not the code of the call before.
        EXPECT_EQ(GraphResult(), GraphNotInstalled) << c.what;
    }
    EXPECT_EQ(memory_platform::RefreshCount(), 0);
}

// Without video memory the kernel answers and validates every call as with it, and the
// drawing calls draw nothing; the same calls on a screen with video memory do draw.
TEST_F(GraphTest, AScreenWithoutVideoMemoryAnswersLikeOneWithItButDrawsNothing) {
    // The two passes differ only in the memory kind. Colour, rectangle and circle are the same, so
    // the getters, codes and view size must agree, and only the pixels may differ.
    for (const VideoMemory memory : {VideoMemory::Kept, VideoMemory::None}) {
        const bool kept = memory == VideoMemory::Kept;
        SCOPED_TRACE(kept ? "kept" : "none");
        OpenGraphMode(Mode(AdapterVga, 0, 40, 30, 4, 10000), memory);
        ASSERT_EQ(GraphResult(), GraphOk);
        EXPECT_EQ(GetMaxX(), 39);
        EXPECT_EQ(GetMaxY(), 29);
        EXPECT_EQ(GetMaxColor(), 3);
        SetColor(6);
        Rectangle(1, 1, 38, 28);
        Circle(20, 15, 8);
        EXPECT_EQ(GraphResult(), GraphOk);
        const VideoView view = GetVideoMemory();
        EXPECT_EQ(view.width, 40);
        EXPECT_EQ(view.height, 30);
        // The pixels are null exactly when no memory is kept. This is an assertion because the
        // next block reads through the pointer.
        ASSERT_EQ(view.pixels != nullptr, kept);
        if (kept) {
            EXPECT_EQ(view.pixels[1 * 40 + 1], 2);  // colour 6 of 4 colours
            // The point is (28, 15), the circle's right end: centre 20 plus radius 8. It lies
            // inside the rectangle's right side at 38, so the circle alone can have lit it.
            EXPECT_EQ(view.pixels[15 * 40 + 28], 2);
        }
        CloseGraph();
        EXPECT_EQ(GraphResult(), GraphOk);
        EXPECT_FALSE(memory_platform::DisplayIsOpen());
        Circle(20, 15, 8);
        EXPECT_EQ(GraphResult(), GraphNotInstalled);
    }
}

// A colour is reduced modulo the colours of the mode: with 16 colours, 16 becomes 0 and 17 becomes
// 1; with 4, 6 becomes 2. The largest argument, 65535, becomes 15.
TEST_F(GraphTest, ColoursPastTheLastWrapRoundTheModesColours) {
    const struct {
        uint16_t colors;
        uint16_t set;
        uint8_t stored;
    } cases[] = {
        {16, 0, 0}, {16, 15, 15}, {16, 16, 0}, {16, 17, 1}, {16, 65535, 15},
        {4, 3, 3},  {4, 6, 2},    {2, 7, 1},   {2, 256, 0},
    };
    for (const auto& c : cases) {
        OpenGraphMode(Mode(AdapterVga, 0, 32, 8, c.colors, 10000));
        ASSERT_EQ(GraphResult(), GraphOk);
        SetColor(c.set);
        // Equal corners make a rectangle of one pixel, so the stored index can be read from a
        // single known place.
        Rectangle(3, 3, 3, 3);
        EXPECT_EQ(Screen::Current().at(3, 3), c.stored)
            << c.colors << " colours, SetColor(" << c.set << ")";
    }
}

TEST_F(GraphTest, RectangleDrawsExactlyItsFourSides) {
    OpenGraphMode(Vga);
    ASSERT_EQ(GraphResult(), GraphOk);
    SetColor(7);
    // One pixel is left free around the frame, giving sides at x = 1 and 638 and y = 1 and 478.
    // Comparing the full screen also shows that the border and the inside stay blank.
    Rectangle(1, 1, GetMaxX() - 1, GetMaxY() - 1);
    Screen want = Screen::Blank(640, 480);
    for (int32_t x = 1; x <= 638; ++x) {
        want.set(x, 1, 7);
        want.set(x, 478, 7);
    }
    for (int32_t y = 1; y <= 478; ++y) {
        want.set(1, y, 7);
        want.set(638, y, 7);
    }
    EXPECT_TRUE(SamePixels(Screen::Current(), want));

    // Corners in the other order, and a rectangle the screen cuts: only what is visible.
    OpenGraphMode(Mode(AdapterVga, 0, 40, 30, 16, 10000));
    SetColor(2);
    // The corners are put in order first: the sides lie at x = 5 and 30 and at y = 8 and 20.
    Rectangle(30, 20, 5, 8);
    Rectangle(-5, 12, 100, 600);
    want = Screen::Blank(40, 30);
    for (int32_t x = 5; x <= 30; ++x) {
        want.set(x, 8, 2);
        want.set(x, 20, 2);
    }
    for (int32_t y = 8; y <= 20; ++y) {
        want.set(5, y, 2);
        want.set(30, y, 2);
    }
    // Of the second rectangle only the top side is on the screen, cut to x = 0 to 39. Its other
    // sides, at x = -5, x = 100 and y = 600, must leave no pixels at the edges.
    for (int32_t x = 0; x < 40; ++x) {
        want.set(x, 12, 2);
    }
    EXPECT_TRUE(SamePixels(Screen::Current(), want));
}

TEST_F(GraphTest, CircleScalesTheVerticalRadiusByTheAspectFigureAndTruncates) {
    const struct {
        uint16_t aspect;
        uint16_t r;
        int32_t ry;
    } cases[] = {
        {10000, 29, 29}, {7750, 29, 22}, {4500, 20, 9}, {4500, 29, 13}, {40000, 25, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("aspect " + std::to_string(c.aspect) + " r " + std::to_string(c.r));
        OpenGraphMode(Mode(AdapterVga, 0, 240, 220, 16, c.aspect));
        ASSERT_EQ(GraphResult(), GraphOk);
        SetColor(5);
        Circle(120, 110, c.r);

        Screen want = Screen::Blank(240, 220);
        // The canvas borrows the buffer of want, so drawing on it fills the expected screen
        // directly.
        Canvas canvas{want.pixels.data(), want.width, want.height};
        RasterEllipse(canvas, 120, 110, c.r, c.ry, 5);
        EXPECT_TRUE(SamePixels(Screen::Current(), want));
        // The comparison above shares the rasteriser with the kernel, so the height is also
        // checked by hand: the top point is at 110 - ry, and the pixel above must be blank.
        EXPECT_EQ(Screen::Current().at(120, 110 - c.ry), 5);
        EXPECT_EQ(Screen::Current().at(120, 110 - c.ry - 1), 0);
    }
}

TEST_F(GraphTest, ShowThenHideLeavesTheScreenAsItWas) {
    OpenGraphMode(Vga);
    ASSERT_EQ(GraphResult(), GraphOk);
    Rectangle(1, 1, 638, 478);
    const Screen framed = Screen::Current();
    // The first ball stays clear of the frame. The next three cross its bottom or left side, two
    // of them with part of the circle or its centre off the screen. The last is so large that the
    // whole screen lies inside it: the far corners are about 44300 from the centre, well under
    // 65535.
    const struct {
        int16_t x, y;
        uint16_t r;
    } balls[] = {
        {39, 399, 20}, {404, 450, 29}, {-3, 240, 25}, {320, 500, 29}, {-30000, 32000, 65535}};
    for (const auto& b : balls) {
        SetColor(12);
        Circle(b.x, b.y, b.r);
        // Hiding is drawing the same circle in colour 0, so it works only if both calls cover the
        // same pixels.
        SetColor(0);
        Circle(b.x, b.y, b.r);
    }
    // Only where a circle crossed the frame line does the frame lose pixels.
    Screen want = framed;
    for (const auto& b : balls) {
        Screen outline = Screen::Blank(640, 480);
        Canvas canvas{outline.pixels.data(), outline.width, outline.height};
        // Colour 1 is just a mark for pixels the outline covers. They are 0 at the end whether
        // they were frame or background.
        RasterEllipse(canvas, b.x, b.y, b.r, b.r, 1);
        for (size_t i = 0; i < outline.pixels.size(); ++i) {
            if (outline.pixels[i] != 0) {
                want.pixels[i] = 0;
            }
        }
    }
    EXPECT_TRUE(SamePixels(Screen::Current(), want));
    EXPECT_NE(want.pixels, framed.pixels) << "some circle crossed the frame";
}

TEST_F(GraphTest, HugeCirclesAnywhereDrawWhatTheRasteriserGivesAndDoNotFail) {
    OpenGraphMode(Mode(AdapterVga, 0, 640, 480, 16, 40000));
    ASSERT_EQ(GraphResult(), GraphOk);
    Screen want = Screen::Blank(640, 480);
    Canvas canvas{want.pixels.data(), want.width, want.height};
    // The coordinates include both ends of int16_t, and the radii run from 0 to the largest
    // uint16_t. At this aspect, radius times 40000 first exceeds a signed 32-bit value at 53688,
    // with 2147520000.
    const int16_t coords[] = {-32768, -30000, 0, 320, 32000, 32767};
    uint8_t color = 0;
    for (const int16_t x : coords) {
        for (const int16_t y : coords) {
            for (const uint16_t r :
                 {uint16_t{0}, uint16_t{1000}, uint16_t{53688}, uint16_t{65535}}) {
                // Colours repeat from 1 to 15 without 0, so circles show against the blank screen,
                // and differing neighbours reveal a wrong drawing order.
                color = static_cast<uint8_t>(color % 15 + 1);
                SetColor(color);
                Circle(x, y, r);
                // The vertical radius follows from the aspect, 40000 / 10000 = 4, and reaches
                // 262140, too large for 16 bits.
                RasterEllipse(canvas, x, y, r, int32_t{r} * 4, color);
            }
        }
    }
    EXPECT_EQ(GraphResult(), GraphOk);
    // Without this, two blank screens would compare equal and the test would prove nothing.
    EXPECT_NE(want.pixels, Screen::Blank(640, 480).pixels) << "some circle is on the screen";
    EXPECT_TRUE(SamePixels(Screen::Current(), want));
}

TEST_F(GraphTest, OpenGraphModeRefusesAnInvalidModeAndReportsADisplayFailure) {
    // The width is 0, so the mode is refused although its other values are usable.
    OpenGraphMode(Mode(AdapterVga, 0, 0, 480, 16, 10000));
    EXPECT_EQ(GraphResult(), GraphInvalidMode);
    EXPECT_FALSE(memory_platform::DisplayIsOpen());

    memory_platform::SetDisplayOpenResult(DisplayOpenResult::CannotShow);
    // The mode is valid this time, so the code must name the display failure and no video memory
    // may remain.
    OpenGraphMode(Vga);
    EXPECT_EQ(GraphResult(), GraphError);
    EXPECT_EQ(GetVideoMemory().pixels, nullptr);
}

// Codes without a text of their own get "Graphics error" with the number: -15 to -17 although -18
// has a text, -19, positive values and both ends of int16_t. Code -11 has the same words but no
// number.
TEST(GraphErrorMsg, GivesTheTextOfEveryCodeAndANumberForAnyOther) {
    const struct {
        int16_t code;
        const char* text;
    } cases[] = {
        {0, "No error"},
        {-1, "Graphics not installed"},
        {-2, "Graphics hardware not detected"},
        {-3, "Device driver file not found (EGAVGA.DRV)"},
        {-4, "Invalid device driver file (EGAVGA.DRV)"},
        {-5, "Not enough memory to load driver"},
        {-6, "Out of memory in scan fill"},
        {-7, "Out of memory in flood fill"},
        {-8, "Font file not found ()"},
        {-9, "Not enough memory to load font"},
        {-10, "Invalid graphics mode for selected driver"},
        {-11, "Graphics error"},
        {-12, "Graphics I/O error"},
        {-13, "Invalid font file ()"},
        {-14, "Invalid font number"},
        {-18, "Invalid version"},
        {-15, "Graphics error (-15)"},
        {-16, "Graphics error (-16)"},
        {-17, "Graphics error (-17)"},
        {-19, "Graphics error (-19)"},
        {1, "Graphics error (1)"},
        {255, "Graphics error (255)"},
        {-32768, "Graphics error (-32768)"},
        {32767, "Graphics error (32767)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GraphErrorMsg(c.code), c.text) << "code " << c.code;
    }
}

// The file the build places beside the program opens the reference screen.
TEST_F(GraphTest, TheGeneratedDriverFileOpensTheReferenceScreen) {
    // Unlike the other tests this one reads a file made by the build, so it depends on EGAVGA.DRV
    // being generated in BALLS_BUILD_DIR first.
    ASSERT_EQ(Detect(BALLS_BUILD_DIR), GraphOk);
    EXPECT_EQ(GetMaxX(), 639);
    EXPECT_EQ(GetMaxY(), 479);
    EXPECT_EQ(GetMaxColor(), 15);
    EXPECT_EQ(*GetVideoMemory().palette, StandardPalette);
}

}  // namespace
