// The graphics kernel with the memory display: opening a mode from a driver file on disk (and
// every way that fails), the result codes and their texts, closing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/graph/driver_file.h"
#include "platform/graph/graph.h"
#include "platform/graph/standard_mode.h"
#include "platform/memory/memory_platform.h"
#include "tests/unit/support/graph_fixture.h"
#include "tests/unit/support/test_modes.h"

namespace fs = std::filesystem;

namespace {

TEST_F(GraphTest, DetectionOpensTheVgaDefaultModeFromTheDriverFile) {
    WriteFile("EGAVGA.DRV", DriverBytes({EgaHigh, Vga}));
    // The qualifier is needed because inside the fixture plain Detect names the helper function
    // that the other tests call. InitGraph takes both variables by reference and replaces this
    // request with the adapter and mode it chose.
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
    EXPECT_TRUE(SamePixels(Screen::Current(), Screen::Blank(640, 480)));

    // Drawing starts in colour GetMaxColor.
    Rectangle(10, 10, 10, 10);
    // A rectangle with equal corners is a single pixel. No SetColor came before it, so the 15 can
    // only be the colour that opening selected.
    EXPECT_EQ(Screen::Current().at(10, 10), 15);
}

TEST_F(GraphTest, TheModeReallyComesFromTheFile) {
    // Adapter and mode number are those of the usual default, but size and colours differ, so
    // values built into the program would fail. Four colours make the highest one 3, and a width
    // of 320 makes the last column 319.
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
    EXPECT_EQ(Detect("drivers"), GraphOk);
    EXPECT_EQ(Detect("drivers/"), GraphOk);
    EXPECT_EQ(Detect((dir() / "drivers").string()), GraphOk);
    CloseGraph();
    // The file exists only under drivers, so this also shows that a path which worked in an
    // earlier call is not remembered.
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
    EXPECT_EQ(GetMaxY(), 349);

    const struct {
        // Each pair lacks a record in the file. The values 300, -5 and 600 also lie outside a
        // byte: narrowed to eight bits they would become 44, 251 and 88, and might then match a
        // record by accident.
        int16_t driver, mode;
    } absent[] = {{AdapterEga, 2}, {AdapterCga, 0}, {AdapterVga, 300}, {-5, 1}, {600, 1}};
    for (const auto& c : absent) {
        // InitGraph takes references it may write to, so it gets copies. The table is const and
        // its values are still needed for the message.
        int16_t d = c.driver;
        int16_t m = c.mode;
        InitGraph(d, m, "");
        EXPECT_EQ(GraphResult(), GraphInvalidMode) << "driver " << c.driver << " mode " << c.mode;
    }
}

TEST_F(GraphTest, NoHardwareIsNotDetectedAndOpensNothing) {
    WriteFile("EGAVGA.DRV", DriverBytes({Vga}));
    // The driver file is present and valid, which leaves the missing hardware as the one reason to
    // fail.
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
    // Detect has already fetched the failure code, and fetching it sets it back to GraphOk. A
    // caller that needs the code twice must keep it.
    EXPECT_EQ(GraphResult(), GraphOk);
    EXPECT_FALSE(memory_platform::DisplayIsOpen());
    EXPECT_EQ(GetVideoMemory().pixels, nullptr);
}

TEST_F(GraphTest, AnythingElseWrongWithTheFileIsAnInvalidDriver) {
    const std::vector<uint8_t> valid = DriverBytes({Vga});
    std::vector<uint8_t> flipped = valid;
    // XOR changes one bit and leaves the length alone, so the content itself has to be checked to
    // notice it.
    flipped[20] ^= 0x04;
    // One byte over the limit, with a complete valid driver at the front: the refusal must come
    // from the size, since the leading bytes are good.
    std::vector<uint8_t> tooLong(DriverMaxFileSize + 1, 0);
    std::copy(valid.begin(), valid.end(), tooLong.begin());

    const struct {
        const char* what;
        // Each make leaves something different under the same name. The FIFO would block a plain
        // open for reading, and /dev/zero never reaches an end, so reading until end of file would
        // not return.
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
             // ftruncate sets the size without writing data, so the file is far over the limit yet
             // takes almost no disk space.
             EXPECT_EQ(ftruncate(fd, off_t{1} << 30), 0);
             close(fd);
         }},
    };
    for (const auto& c : cases) {
        // The case before may have left a directory, a FIFO or a link here, which would get in the
        // way of the next make. remove_all deletes a link and not its target, and it accepts a
        // name that does not exist.
        fs::remove_all("EGAVGA.DRV");
        c.make();
        EXPECT_EQ(Detect(), GraphInvalidDriver) << c.what;
        EXPECT_FALSE(memory_platform::DisplayIsOpen()) << c.what;
    }
}

TEST_F(GraphTest, AValidFileWithoutTheDefaultModeIsAnInvalidMode) {
    // These are near misses: the VGA record has another mode number, and the record with the
    // default number belongs to the EGA adapter. Adapter and mode must match in the same record.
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
    // Drawing after the failed opening must be refused like drawing with no screen at all, which
    // shows that no half-open state remains.
    Rectangle(0, 0, 5, 5);
    EXPECT_EQ(GraphResult(), GraphNotInstalled);
}

TEST_F(GraphTest, ADisplayThatGoesMayNotBeUsedOrLacksMemoryHasItsOwnCode) {
    WriteFile("EGAVGA.DRV", DriverBytes({Vga}));
    const struct {
        DisplayOpenResult opened;
        int16_t code;
    } cases[] = {
        {DisplayOpenResult::Gone, GraphNotDetected},         // gone while opening: no hardware
        {DisplayOpenResult::Denied, GraphIoError},           // there, but held or forbidden
        {DisplayOpenResult::NoMemory, GraphNoDriverMemory},  // no memory for its buffers
    };
    for (const auto& c : cases) {
        // Set anew in each round, so every row gets its own failure although the driver file stays
        // valid throughout.
        memory_platform::SetDisplayOpenResult(c.opened);
        EXPECT_EQ(Detect(), c.code);
        EXPECT_FALSE(memory_platform::DisplayIsOpen());
        EXPECT_EQ(GetVideoMemory().pixels, nullptr);
    }
}

TEST_F(GraphTest, InitGraphWhileOpenClosesFirstAndStartsOverCleared) {
    WriteFile("EGAVGA.DRV", DriverBytes({Vga}));
    ASSERT_EQ(Detect(), GraphOk);
    // The colour and the pixels are both moved away from their starting values, so that the second
    // opening has something to reset and clear.
    SetColor(3);
    Rectangle(1, 1, 638, 478);
    ASSERT_EQ(Detect(), GraphOk);
    // Opening does not count as a refresh, as the test of CloseGraph below shows with its zero, so
    // the single one comes from closing the first screen.
    EXPECT_EQ(memory_platform::RefreshCount(), 1) << "the first screen was closed";
    EXPECT_TRUE(memory_platform::DisplayIsOpen());
    EXPECT_TRUE(SamePixels(Screen::Current(), Screen::Blank(640, 480)));
    Rectangle(2, 2, 2, 2);
    EXPECT_EQ(Screen::Current().at(2, 2), 15) << "the current colour is back to GetMaxColor";
}

TEST_F(GraphTest, CloseGraphShowsTheScreenOnceClosesItAndReleasesVideoMemory) {
    WriteFile("EGAVGA.DRV", DriverBytes({Vga}));
    ASSERT_EQ(Detect(), GraphOk);
    ASSERT_EQ(memory_platform::RefreshCount(), 0);
    CloseGraph();
    EXPECT_EQ(GraphResult(), GraphOk);
    EXPECT_EQ(memory_platform::RefreshCount(), 1);
    EXPECT_FALSE(memory_platform::DisplayIsOpen());
    EXPECT_EQ(GetVideoMemory().pixels, nullptr);
    EXPECT_EQ(GetMaxX(), 0);
    EXPECT_EQ(GetMaxY(), 0);
    EXPECT_EQ(GetMaxColor(), 0);
}

TEST_F(GraphTest, CallsWithoutAnOpenScreenDoNothingButLeaveNotInstalled) {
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
        // Reading the code also clears it, so each row proves that its own call left
        // GraphNotInstalled and not the call before it.
        EXPECT_EQ(GraphResult(), GraphNotInstalled) << c.what;
    }
    EXPECT_EQ(memory_platform::RefreshCount(), 0);
}

TEST_F(GraphTest, OpenGraphModeRefusesAnInvalidModeAndReportsADisplayFailure) {
    // The width is 0. This case comes before the display is told to fail, so the refusal must rest
    // on the mode alone.
    OpenGraphMode(Mode(AdapterVga, 0, 0, 480, 16, 10000));
    EXPECT_EQ(GraphResult(), GraphInvalidMode);
    EXPECT_FALSE(memory_platform::DisplayIsOpen());

    memory_platform::SetDisplayOpenResult(DisplayOpenResult::CannotShow);
    OpenGraphMode(Vga);
    EXPECT_EQ(GraphResult(), GraphError);
    EXPECT_EQ(GetVideoMemory().pixels, nullptr);
}

TEST(GraphErrorMsg, GivesTheTextOfEveryCodeAndANumberForAnyOther) {
    // The known codes are not contiguous: -15 to -17 have no text of their own although -18 does.
    // The ends of the int16_t range are included because -32768 has no positive counterpart in
    // that type, which would trip code that negates the value.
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
    // Depends on the build having put the driver file into BALLS_BUILD_DIR. Unlike the other
    // successful openings here, it checks the file as generated and not bytes assembled by the
    // test.
    ASSERT_EQ(Detect(BALLS_BUILD_DIR), GraphOk);
    EXPECT_EQ(GetMaxX(), 639);
    EXPECT_EQ(GetMaxY(), 479);
    EXPECT_EQ(GetMaxColor(), 15);
    EXPECT_EQ(*GetVideoMemory().palette, StandardPalette);
}

}  // namespace
