// mkdriver SOURCE OUTPUT: writes a device-driver file from its readable source.
//
// The source is a list of `mode` lines, each followed by the `palette` lines of that mode
// (platform/graph/drivers/egavga.txt describes the format). Errors name the source line and end
// the tool with status 1, a bad argument with status 2; OUTPUT is written only when the whole
// source is valid and the kernel's own parser accepts the result, and a regular OUTPUT is
// replaced only once it is complete (platform/output/output_file.h).
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_answers.h"
#include "platform/graph/driver_file.h"
#include "platform/output/output_file.h"
#include "platform/output/tool_process.h"

namespace {

// The exception that carries a fault up to main, which prints the message after the tool's name.
// The parsing helpers throw it without a position, and ParseSource adds the source name and line.
struct Error {
    std::string message;
};

// A '#' starts a comment anywhere in the line: "palette 000000 # black" gives two words. Without
// one, find returns npos and substr keeps the whole line; a blank or comment-only line gives no
// words.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line.substr(0, line.find('#')));
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// The whole text must be a number: "12x", an empty string and a value too large for long all give
// nullopt. A leading minus is accepted, so callers check the range themselves.
std::optional<long> Number(std::string_view text, int base = 10) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Both bounds are inclusive. ParseSource narrows the result to 8 or 16 bits, so `hi` must fit the
// field it is stored in.
long Field(const std::string& text, const char* what, long lo, long hi) {
    const std::optional<long> value = Number(text);
    if (!value || *value < lo || *value > hi) {
        throw Error{std::string(what) + " must be a number from " + std::to_string(lo) + " to " +
                    std::to_string(hi) + ", not '" + text + "'"};
    }
    return *value;
}

// Accepts a listed name or a decimal number. A number out of range or refused by IsValidMode ends
// in the same error as an unknown name, which lists the known ones.
uint8_t Adapter(const std::string& text) {
    for (const AdapterName& a : Adapters) {
        if (text == a.name) {
            return a.id;
        }
    }
    const std::optional<long> id = Number(text);
    if (id && *id >= 0 && *id <= 255) {
        // IsValidMode judges a whole mode, so the bare adapter number is tried inside a throwaway
        // one of 1 by 1 pixels and 2 colours.
        VideoMode probe;
        probe.adapter = static_cast<uint8_t>(*id);
        probe.width = probe.height = 1;
        probe.colors = 2;
        if (IsValidMode(probe)) {
            return probe.adapter;
        }
    }
    std::string known;
    for (const AdapterName& a : Adapters) {
        // Appended piece by piece: GCC 12 with link-time optimisation reports a false
        // -Wstringop-overflow for the temporary of operator+.
        known += known.empty() ? "" : ", ";
        known += a.name;
    }
    throw Error{"unknown adapter '" + text + "' (" + known + ")"};
}

// The length is checked first because Number alone would take shorter or longer text. Six
// characters can still be a minus sign and five digits, which the test for a negative value
// refuses.
Rgb Colour(const std::string& text) {
    const std::optional<long> value = text.size() == 6 ? Number(text, 16) : std::nullopt;
    if (!value || *value < 0) {
        throw Error{"palette entry '" + text + "' is not six hexadecimal digits RRGGBB"};
    }
    // Each cast keeps the low 8 bits of the shifted value: FF8000 gives 255, 128 and 0.
    return Rgb{static_cast<uint8_t>(*value >> 16), static_cast<uint8_t>(*value >> 8),
               static_cast<uint8_t>(*value)};
}

// The mode being assembled from its `mode` line and the palette lines after it. `line` is kept
// because a short palette is noticed only later, and `entries` is both the number of colours read
// and the index of the next one.
struct Pending {
    VideoMode mode;
    int line = 0;
    size_t entries = 0;
};

// For messages: the adapter's name and the mode number, or two numbers when the adapter was given
// by a number that has no name.
std::string ModeName(const VideoMode& mode) {
    for (const AdapterName& a : Adapters) {
        if (a.id == mode.adapter) {
            return std::string(a.name) + " " + std::to_string(mode.number);
        }
    }
    return std::to_string(mode.adapter) + " " + std::to_string(mode.number);
}

// The mode is complete when its palette is: checked here, with the line of its `mode` record.
void Finish(std::optional<Pending>& pending, DriverFile& file, const std::string& source) {
    // Nothing is pending at the first `mode` line, nor at the end of a source without any.
    if (!pending) {
        return;
    }
    const std::string where = source + ":" + std::to_string(pending->line) + ": ";
    if (pending->entries != pending->mode.colors) {
        throw Error{where + "mode " + ModeName(pending->mode) + " has " +
                    std::to_string(pending->mode.colors) + " colours but " +
                    std::to_string(pending->entries) + " palette entries"};
    }
    // Adapter and number together identify a mode, so the same number may appear under different
    // adapters.
    if (FindMode(file, pending->mode.adapter, pending->mode.number) != nullptr) {
        throw Error{where + "mode " + ModeName(pending->mode) + " is listed twice"};
    }
    // Tested before the push, so the list never grows beyond DriverMaxModes.
    if (file.modes.size() == DriverMaxModes) {
        throw Error{where + "more than " + std::to_string(DriverMaxModes) + " modes"};
    }
    file.modes.push_back(pending->mode);
    pending.reset();
}

// Reads line by line with at most one mode pending. A `mode` line closes the mode before it and
// opens the next, and palette lines fill the open one. The first fault throws, so a returned file
// has at least one mode, each with a full palette.
DriverFile ParseSource(std::istream& in, const std::string& source) {
    DriverFile file;
    std::optional<Pending> pending;
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const std::vector<std::string> w = Words(line);
        if (w.empty()) {
            continue;
        }
        try {
            if (w[0] == "mode") {
                // Must run before `pending` is replaced below, or the previous mode would be lost
                // unchecked.
                Finish(pending, file, source);
                if (w.size() != 7) {
                    throw Error{"a mode line is: mode ADAPTER NUMBER WIDTH HEIGHT COLOURS ASPECT"};
                }
                Pending p;
                p.line = lineNumber;
                p.mode.adapter = Adapter(w[1]);
                p.mode.number =
                    static_cast<uint8_t>(Field(w[2], "mode number", 0, DriverMaxModeNumber));
                p.mode.width = static_cast<uint16_t>(Field(w[3], "width", 1, DriverMaxSide));
                p.mode.height = static_cast<uint16_t>(Field(w[4], "height", 1, DriverMaxSide));
                p.mode.colors = static_cast<uint16_t>(Field(w[5], "colours", 2, 16));
                p.mode.aspect =
                    static_cast<uint16_t>(Field(w[6], "aspect", DriverMinAspect, DriverMaxAspect));
                pending = p;
            } else if (w[0] == "palette") {
                if (!pending) {
                    throw Error{"a palette line must follow a mode line"};
                }
                if (w.size() == 1) {
                    throw Error{"a palette line needs at least one RRGGBB entry"};
                }
                for (size_t i = 1; i < w.size(); ++i) {
                    // Checked before each entry is stored, so the index stays below the mode's
                    // colours. The count runs on across lines: 16 colours may come as two palette
                    // lines of 8.
                    if (pending->entries == pending->mode.colors) {
                        throw Error{"more palette entries than the mode's " +
                                    std::to_string(pending->mode.colors) + " colours"};
                    }
                    pending->mode.palette[pending->entries++] = Colour(w[i]);
                }
            } else {
                throw Error{"unknown record '" + w[0] + "' (mode or palette)"};
            }
        } catch (const Error& e) {
            if (e.message.starts_with(source + ":")) {
                throw;
            }
            throw Error{source + ":" + std::to_string(lineNumber) + ": " + e.message};
        }
    }
    // No further `mode` line closes the last mode, so it is checked and added here. This is
    // outside the try block, which is fine because Finish puts the position in its own messages.
    Finish(pending, file, source);
    if (file.modes.empty()) {
        throw Error{source + ": no mode records"};
    }
    return file;
}

constexpr char Name[] = "mkdriver";

constexpr char Help[] =
    "Usage: mkdriver SOURCE OUTPUT\n"
    "Writes the device-driver file OUTPUT from its readable source, a list of mode lines\n"
    "each followed by the palette lines of that mode. OUTPUT is replaced only when it is\n"
    "complete.\n"
    "\n"
    "Exit status: 0 done; 1 a fault in SOURCE or an OUTPUT that cannot be written;\n"
    "2 a bad argument.\n";

// The source read, checked and written to `output`. Throws Error.
void WriteDriverFile(const std::string& source, const std::string& output) {
    std::ifstream in(source);
    if (!in) {
        throw Error{source + ": cannot open: " + std::strerror(errno)};
    }
    const DriverFile file = ParseSource(in, source);
    const std::vector<uint8_t> bytes = SerializeDriverFile(file);
    // Reads the serialized bytes back and compares the modes before the output is opened, so a
    // mismatch leaves an existing OUTPUT untouched.
    const std::optional<DriverFile> check = ParseDriverFile(bytes);
    if (!check || check->modes != file.modes) {
        throw Error{source + ": the written file does not read back (internal error)"};
    }
    OutputFile out;
    // The order matters: Commit is reached only after the open and the whole write have succeeded,
    // and a failure of any of the three is reported with the reason held by `out`.
    if (!out.Open(output) || !out.Write(bytes.data(), bytes.size()) || !out.Commit()) {
        throw Error{output + ": cannot write: " + out.Error()};
    }
}

}  // namespace

int main(int argc, char** argv) {
    StartTool(Name);
    std::vector<std::string_view> operands;
    // The program name is skipped only when there is one, since argc may be 0. A returned status
    // ends the tool at once; otherwise the arguments are taken from `operands`.
    if (const auto status =
            AnswerHelpOnly(Name, Help, {argv + (argc > 0 ? 1 : 0), argv + argc}, operands)) {
        return *status;
    }
    if (operands.size() != 2) {
        return RefuseUsage(Name, operands.size() < 2 ? "SOURCE and OUTPUT are needed"
                                                     : "more than SOURCE and OUTPUT");
    }
    try {
        WriteDriverFile(std::string(operands[0]), std::string(operands[1]));
    } catch (const Error& e) {
        std::cerr << Name << ": " << e.message << "\n";
        return 1;
    }
    return 0;
}
