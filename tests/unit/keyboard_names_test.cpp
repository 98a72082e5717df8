// The system's keyboard layout out of /etc/default/keyboard's text, as Debian writes it and
// as a user may edit it.
#include "platform/kms/keyboard_names.h"

#include <gtest/gtest.h>

namespace {

// Gives ParseKeyboardNames the text of a settings file and compares the whole KeyboardNames it
// returns, with its fields in the order model, layout, variant, options. The first test takes a
// complete file, the second short fragments.
TEST(KeyboardNames, TheFourSettingsOfTheFile) {
    const char* file =
        "# KEYBOARD CONFIGURATION FILE\n"
        "\n"
        "# Consult the keyboard(5) manual page.\n"
        "XKBMODEL=\"pc105\"\n"
        "XKBLAYOUT=\"us,ru\"\n"
        "XKBVARIANT=\",\"\n"
        "XKBOPTIONS=\"grp:alt_shift_toggle,terminate:ctrl_alt_bksp\"\n"
        "\n"
        "BACKSPACE=\"guess\"\n";
    EXPECT_EQ(
        ParseKeyboardNames(file),
        (KeyboardNames{"pc105", "us,ru", ",", "grp:alt_shift_toggle,terminate:ctrl_alt_bksp"}));
}

TEST(KeyboardNames, QuotesBlanksAndMissingSettings) {
    // A setting's name must match whole, so XKBLAYOUTS and MYXKBLAYOUT set nothing. A comment or
    // carriage return after the value is dropped, and a quote left open ends with its line.
    const struct {
        const char* text;
        KeyboardNames names;
    } cases[] = {
        {"", {}},
        {"XKBLAYOUT=de\n", {"", "de", "", ""}},
        {"XKBLAYOUT='fr'  # AZERTY\r\n", {"", "fr", "", ""}},
        {"  export XKBLAYOUT=\"us\"\nXKBVARIANT=dvorak # a comment\n", {"", "us", "dvorak", ""}},
        {"XKBOPTIONS=\"\"\nXKBMODEL=pc104", {"pc104", "", "", ""}},
        {"#XKBLAYOUT=\"ru\"\nXKBLAYOUTS=\"ru\"\nMYXKBLAYOUT=ru\n", {}},
        {"XKBLAYOUT=\"unclosed\n", {"", "unclosed", "", ""}},
        {"XKBLAYOUT=us\nXKBLAYOUT=gb\n", {"", "gb", "", ""}},  // the last one, as the shell
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseKeyboardNames(c.text), c.names) << c.text;
    }
}

}  // namespace
