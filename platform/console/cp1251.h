#pragma once
// Windows-1251, the program's own character set, as UTF-8. Pure; the terminal's console text
// (console_text.cpp) uses it where the system's converter cannot serve, and the web page's
// console (web/console.cpp) for every text it writes.
#include <string>
#include <string_view>

// Each byte as its character in UTF-8. The one byte the set leaves unassigned (0x98) becomes
// U+FFFD, the replacement character.
std::string Cp1251ToUtf8(std::string_view cp1251);
