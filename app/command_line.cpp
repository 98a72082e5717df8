#include "app/command_line.h"

#ifndef BALLS_VERSION
#error "BALLS_VERSION comes from the build's project version"
#endif

Request ReadCommandLine(std::span<const char* const> args) {
    for (const char* arg : args) {
        const std::string_view a = arg != nullptr ? arg : "";
        if (a == "--") {
            break;
        }
        if (a == "-h" || a == "--help") {
            return Request::Help;
        }
        if (a == "-V" || a == "--version") {
            return Request::Version;
        }
    }
    return Request::Run;
}

std::string_view HelpText() {
    return "Usage: balls [--help] [--version]\n"
           "Ten coloured ball outlines move inside a white frame, rebounding from it and\n"
           "from each other, one step every 580 ms, until a key is pressed.\n"
           "\n"
           "  -h, --help     print this help and exit\n"
           "  -V, --version  print the version and exit\n"
           "Any other argument is ignored.\n"
           "\n"
           "Keys: any key ends the run at the end of the frame; Alt+Enter toggles full\n"
           "screen; Ctrl+Pause in the window, or Ctrl+C in the terminal, breaks off.\n"
           "\n"
           "Files, in the current directory: EGAVGA.DRV, the device-driver file, is read;\n"
           "log.txt is created empty. The installed balls command runs the program in\n"
           "${XDG_STATE_HOME:-$HOME/.local/state}/balls.\n"
           "\n"
           "Exit status: 0 a normal end; 1 the graphics screen could not be opened;\n"
           "3, 4, 5, 150, 152, 160 or 162 log.txt could not be created or closed;\n"
           "255 after a break.\n";
}

std::string VersionText() {
    return "balls " BALLS_VERSION
           "\n"
           "Copyright (c) 2026 The balls authors\n"
           "This is free software under the MIT License: there is NO WARRANTY.\n";
}
