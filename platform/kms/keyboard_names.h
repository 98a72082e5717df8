#pragma once
// The console's keyboard layout as the system configures it: Debian's /etc/default/keyboard,
// the file the console's own keymap is made from (XKBMODEL, XKBLAYOUT, XKBVARIANT and
// XKBOPTIONS, shell assignments). Pure; the console's keys (console_keys.cpp) read the file
// and hand its text here before they compile the keymap.
#include <string>
#include <string_view>

struct KeyboardNames {
    std::string model;
    std::string layout;
    std::string variant;
    std::string options;
    bool operator==(const KeyboardNames&) const = default;
};

// The four settings out of the file's text; a setting that is missing stays empty (the
// keymap's default). A value may be quoted with double or single quotes; comments, blank
// lines, `export` and other variables are skipped.
KeyboardNames ParseKeyboardNames(std::string_view text);
