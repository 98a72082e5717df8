#pragma once
// The report of an X error the program did not expect (the server refused one of its
// requests, such as a put into a window another client destroyed): the lines the X11
// connection (connection.cpp) has the console write before the program ends with status 1, in
// the form X programs have always written them. Pure.
#include <cstdint>
#include <string>
#include <string_view>

struct XErrorReport {
    uint8_t code = 0;          // the error's
    uint8_t majorOpcode = 0;   // the failed request's
    uint16_t minorOpcode = 0;  // for an extension's request
    uint32_t resource = 0;     // the bad value, atom or resource
    uint32_t sequence = 0;     // of the failed request
};

// "BadWindow (invalid Window parameter)" for a core error code; empty for any other.
std::string_view CoreErrorName(uint8_t code);

// "PutImage" for a core request's major opcode; empty for any other.
std::string_view CoreRequestName(uint8_t majorOpcode);

// The report's lines, each ending in a line feed. `errorName` and `extension` are what the
// connection knows of codes beyond the core's: the error's name with its meaning, and the name
// of the extension that owns the request's major opcode (empty when unknown).
std::string XErrorLines(const XErrorReport& error, std::string_view errorName,
                        std::string_view extension);
