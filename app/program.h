#pragma once
// The program from start-up to shutdown. main calls RunProgram once, after ConsoleStart, and
// ends the process with ConsoleHalt(RunProgram()).
#include <cstdint>
#include <string_view>

// "Ошибка инициализации графики:" in Windows-1251, the start of the failure line.
constexpr std::string_view GraphicsFailureMessage =
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xE8\xED\xE8\xF6\xE8\xE0\xEB\xE8\xE7\xE0\xF6\xE8\xE8 "
    "\xE3\xF0\xE0\xF4\xE8\xEA\xE8:";

constexpr std::string_view LogFileName = "log.txt";

// Opens the graphics screen with adapter detection and the driver file from the current
// directory. Returns the GraphResult code.
int16_t StartGraphics();

// Start-up, the frame loop until a key, and shutdown. Returns the exit status of a normal end;
// an I/O error stops the process from inside.
int RunProgram();
