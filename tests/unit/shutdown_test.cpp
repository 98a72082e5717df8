// Shutdown when closing the log file fails, with the scripted file service and the memory
// display and console: the I/O stop with the close's code, once the screen is closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "app/program.h"
#include "platform/console/console.h"
#include "platform/files/files.h"
#include "platform/memory/memory_platform.h"
#include "tests/unit/support/scripted_files.h"

namespace {

TEST(ShutdownDeathTest, CloseThatFailsStopsWithItsCodeAfterTheScreenIsClosed) {
    for (const uint16_t code : {uint16_t{IoWriteFault}, uint16_t{IoGeneralFailure}}) {
        const std::string report =
            "Runtime error " + std::to_string(code) + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n";
        EXPECT_EXIT(
            {
                std::filesystem::current_path(BALLS_BUILD_DIR);  // its driver file
                memory_platform::Reset();
                memory_platform::QueueKeystroke();
                scripted_files::SetClose([code] {
                    std::fputs(memory_platform::DisplayIsOpen() ? "closed with the screen open\n"
                                                                : "closed after CloseGraph\n",
                               stderr);
                    std::fflush(stderr);
                    return code;
                });
                dup2(STDERR_FILENO, STDOUT_FILENO);  // the report, where the test reads it
                ConsoleHalt(RunProgram());
            },
            testing::ExitedWithCode(code), "^closed after CloseGraph\n" + report + "$")
            << "code " << code;
    }
}

}  // namespace
