// The program from start-up to shutdown, on the memory display and console, in a scratch
// current directory.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/program.h"
#include "platform/console/console.h"
#include "platform/graph/graph.h"
#include "platform/memory/memory_platform.h"
#include "tests/unit/support/golden.h"
#include "tests/unit/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The failure line's start as the user reads it, in the program's Windows-1251, converted
// here by the system rather than taken from the program.
std::string FailureMessageCp1251() {
    const std::string utf8 = "Ошибка инициализации графики:";
    iconv_t cd = iconv_open("CP1251", "UTF-8");
    // iconv_open reports failure as -1 cast to its handle type, not as null. ADD_FAILURE does not
    // leave the function, so an empty text is returned.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no UTF-8 to CP1251 converter";
        return {};
    }
    // Windows-1251 takes one byte for each character and UTF-8 at least one, so the length of the
    // input is always room enough.
    std::string out(utf8.size(), '\0');
    // iconv takes a pointer to non-const input although it only reads the text, hence the cast.
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t converted = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    EXPECT_NE(converted, static_cast<size_t>(-1));
    // Cuts off the room that was not used. The 26 Cyrillic letters take two bytes each in UTF-8,
    // so 55 bytes become 29.
    out.resize(out.size() - outLeft);
    return out;
}

// Each test starts with the memory platform reset and a scratch folder as the current one, so the
// relative names of the driver and the log refer to files there.
class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        memory_platform::Reset();
        dir_.Enter();
    }
    // Without further options copy_file fails if the target is already there, so a test that
    // copies the driver more than once must remove it in between.
    static void CopyDriver() { fs::copy_file(BALLS_DRIVER_FILE, "EGAVGA.DRV"); }

    ScratchDir dir_;
};

TEST_F(ProgramTest, GraphicsFailureWritesOneLineAndEndsWithStatus1) {
    struct Case {
        const char* name;
        bool hardware;
        bool driver;
        std::string text;
    };
    const Case cases[] = {
        {"no display", false, true, "Graphics hardware not detected"},
        {"no driver file", true, false, "Device driver file not found (EGAVGA.DRV)"},
    };
    for (const Case& c : cases) {
        // The cases share one folder and one platform. The reset and the removal keep the first
        // case's console text and driver file out of the second.
        memory_platform::Reset();
        memory_platform::SetHardwarePresent(c.hardware);
        fs::remove("EGAVGA.DRV");
        if (c.driver) {
            CopyDriver();
        }
        EXPECT_EQ(RunProgram(), 1) << c.name;
        EXPECT_EQ(memory_platform::ConsoleText(), FailureMessageCp1251() + c.text + "\n") << c.name;
        // The failure comes before the log is created and before any frame, so there is neither a
        // file nor a pause.
        EXPECT_FALSE(fs::exists(LogFileName)) << c.name;
        EXPECT_EQ(memory_platform::DelayCount(), 0) << c.name;
    }
}

TEST_F(ProgramTest, KeyAlreadyWaitingStillLetsOneWholeFrameRun) {
    CopyDriver();
    std::ofstream("log.txt") << "old content that must go";
    memory_platform::QueueKeystroke();
    int delays = 0;
    // The hook is called in the pause of the frame, the one moment at which the test can see the
    // open screen and the drawn picture from inside RunProgram.
    memory_platform::SetDelayHook([&](uint16_t ms) {
        ++delays;
        EXPECT_EQ(ms, 580);
        EXPECT_TRUE(fs::exists(LogFileName)) << "log.txt is created before the loop";
        EXPECT_TRUE(memory_platform::DisplayIsOpen());
        EXPECT_TRUE(MatchesGolden("frame-0001", GetVideoMemory()))
            << "the first frame of the reference run";
    });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(delays, 1);
    EXPECT_FALSE(memory_platform::DisplayIsOpen()) << "the screen is closed at shutdown";
    EXPECT_TRUE(fs::exists(LogFileName));
    EXPECT_EQ(fs::file_size(LogFileName), 0u);
    EXPECT_TRUE(memory_platform::ConsoleText().empty());
}

TEST_F(ProgramTest, LoopRunsUntilAKeyIsWaitingAtTheEndOfAFrame) {
    CopyDriver();
    memory_platform::SetDelayHook([](uint16_t) {
        // The count already includes the pause that is calling the hook. The key queued in the
        // fifth pause is found at the end of that same frame, so there is no sixth.
        if (memory_platform::DelayCount() == 5) {
            memory_platform::QueueKeystroke();
        }
    });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(memory_platform::DelayCount(), 5);
}

TEST_F(ProgramTest, BreakEndsTheFrameAndTheProgramWithStatus255) {
    CopyDriver();
    // The statement runs in a child process, because ConsoleHalt ends the process it is called in;
    // the test itself goes on afterwards.
    EXPECT_EXIT(
        {
            memory_platform::SetBreak();
            ConsoleHalt(RunProgram());
        },
        ::testing::ExitedWithCode(255), "");
    // The child's log stays on disk in the shared folder, so it can be examined here.
    EXPECT_EQ(fs::file_size(LogFileName), 0u) << "shutdown ran and closed the file";
}

// A failure keeps its status whatever comes after it; a break that came before it still ends
// the run as a break.
TEST_F(ProgramTest, GraphicsFailureKeepsItsStatusWhenABreakComesAfterIt) {
    // The console's text is shown on standard error as the process ends, for the matcher.
    const auto showText = [] { std::fputs(memory_platform::ConsoleText().c_str(), stderr); };
    for (const bool before : {true, false}) {
        // A break set before the run gives status 255 and ^C after the message; one set after the
        // failure changes neither status nor text. The expected text is a regular expression, so
        // the caret is escaped, and the $ allows nothing to follow.
        EXPECT_EXIT(
            {
                memory_platform::SetHardwarePresent(false);
                std::atexit(+showText);
                if (before) {
                    memory_platform::SetBreak();
                }
                const int status = RunProgram();
                memory_platform::SetBreak();
                ConsoleHalt(status);
            },
            ::testing::ExitedWithCode(before ? 255 : 1),
            before ? "Graphics hardware not detected\n\\^C\n$"
                   : "Graphics hardware not detected\n$")
            << (before ? "break before" : "break after");
    }
}

TEST_F(ProgramTest, LogFileThatCannotBeCreatedStopsWithItsCode) {
    CopyDriver();
    // A folder under the log's name makes it impossible to create the file.
    fs::create_directory(LogFileName);
    // With a key waiting, the program would end after one frame if the file could be opened after
    // all, and the test would fail instead of running on.
    memory_platform::QueueKeystroke();
    // The process ends inside RunProgram, so no status is returned to pass on to ConsoleHalt.
    EXPECT_EXIT(RunProgram(), ::testing::ExitedWithCode(5), "");
}

}  // namespace
