/*
 * Takes the text a line at a time, splits each assignment at its first equals sign and copies the
 * value into the field that Setting picks. A line that does not fit is passed over without an
 * error, and a later assignment replaces an earlier one.
 */
#include "platform/kms/keyboard_names.h"

namespace {

std::string_view Trim(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// A value as the shell reads it: quoted, the text between the quotes; bare, up to a blank or
// a comment.
std::string Value(std::string_view raw) {
    if (!raw.empty() && (raw.front() == '"' || raw.front() == '\'')) {
        // Only the same kind of quote closes the value. In "us" the end is at 3, so two characters
        // are taken from 1; with no closing quote, the rest of the line is.
        const size_t end = raw.find(raw.front(), 1);
        return std::string(raw.substr(1, end == std::string_view::npos ? end : end - 1));
    }
    return std::string(raw.substr(0, raw.find_first_of(" \t#")));
}

std::string* Setting(KeyboardNames& names, std::string_view name) {
    if (name == "XKBMODEL") {
        return &names.model;
    }
    if (name == "XKBLAYOUT") {
        return &names.layout;
    }
    if (name == "XKBVARIANT") {
        return &names.variant;
    }
    if (name == "XKBOPTIONS") {
        return &names.options;
    }
    return nullptr;
}

}  // namespace

KeyboardNames ParseKeyboardNames(std::string_view text) {
    KeyboardNames names;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.starts_with("export ")) {
            // The second trim drops further blanks after `export`.
            line = Trim(line.substr(7));
        }
        const size_t equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos) {
            continue;
        }
        // The name must match exactly: a blank before the equals sign makes it unknown.
        if (std::string* setting = Setting(names, line.substr(0, equals))) {
            *setting = Value(line.substr(equals + 1));
        }
    }
    return names;
}
