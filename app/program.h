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

// The exit status after the graphics start failure: a run that never opened its screen is not
// a success, whatever a script or launcher does next.
constexpr int GraphicsFailureStatus = 1;

// Start-up, the frame loop until a key, and shutdown. Returns the exit status: 0 after a normal
// end, GraphicsFailureStatus after the failure line; an I/O error stops the process from inside.
int RunProgram();
