#include "app/options.h"

#include <optional>

namespace {

std::string_view Arg(std::span<const char* const> args, size_t at) {
    return args[at] != nullptr ? args[at] : "";
}

// The option a long name or its unique prefix stands for; nullptr with `error` set when none.
const OptionSpec* FindLong(std::span<const OptionSpec> specs, std::string_view name,
                           std::string_view written, std::string& error) {
    std::vector<const OptionSpec*> matches;
    for (const OptionSpec& spec : specs) {
        if (spec.longName.empty() || !spec.longName.starts_with(name)) {
            continue;
        }
        if (spec.longName.size() == name.size()) {
            return &spec;
        }
        matches.push_back(&spec);
    }
    if (matches.size() == 1 && !name.empty()) {
        return matches.front();
    }
    if (matches.size() > 1 && !name.empty()) {
        error = "ambiguous option " + Quoted(written) + " (";
        for (size_t i = 0; i < matches.size(); ++i) {
            error += (i == 0 ? "--" : ", --") + std::string(matches[i]->longName);
        }
        error += ")";
        return nullptr;
    }
    error = "unknown option " + Quoted(written);
    return nullptr;
}

const OptionSpec* FindShort(std::span<const OptionSpec> specs, char name) {
    for (const OptionSpec& spec : specs) {
        if (spec.shortName != 0 && spec.shortName == name) {
            return &spec;
        }
    }
    return nullptr;
}

// The value of an option that takes one: `attached` when its word held one, else the next
// argument, moving `at` past it. False with the error set when there is none.
bool ReadValue(std::optional<std::string_view> attached, std::span<const char* const> args,
               size_t& at, ParsedOption& option, ParsedArguments& result) {
    if (attached) {
        option.value = *attached;
    } else if (at < args.size()) {
        option.value = Arg(args, at++);
    } else {
        result.error = option.name + " needs a value";
        return false;
    }
    return true;
}

// "--name", "--name=value" or "--name value" at args[at]; moves `at` past what it takes.
void ParseLong(std::span<const OptionSpec> specs, std::span<const char* const> args, size_t& at,
               ParsedArguments& result) {
    const std::string_view word = Arg(args, at++);
    const size_t equals = word.find('=');
    const std::string_view name = word.substr(2, equals == word.npos ? word.npos : equals - 2);
    const OptionSpec* spec = FindLong(specs, name, word, result.error);
    if (spec == nullptr) {
        return;
    }
    ParsedOption option{spec->id, {}, "--" + std::string(spec->longName)};
    if (!spec->takesValue && equals != word.npos) {
        result.error = option.name + " takes no value";
        return;
    }
    const std::optional<std::string_view> attached =
        equals != word.npos ? std::optional(word.substr(equals + 1)) : std::nullopt;
    if (!spec->takesValue || ReadValue(attached, args, at, option, result)) {
        result.options.push_back(std::move(option));
    }
}

// "-abc", "-f5" or "-f 5" at args[at]; moves `at` past what it takes.
void ParseShort(std::span<const OptionSpec> specs, std::span<const char* const> args, size_t& at,
                ParsedArguments& result) {
    const std::string_view word = Arg(args, at++);
    for (size_t k = 1; k < word.size(); ++k) {
        const OptionSpec* spec = FindShort(specs, word[k]);
        if (spec == nullptr) {
            result.error = "unknown option " + Quoted(std::string("-") + word[k]);
            return;
        }
        ParsedOption option{spec->id, {}, std::string("-") + word[k]};
        if (spec->takesValue) {
            // The rest of the word is the value, if there is a rest.
            const std::optional<std::string_view> attached =
                k + 1 < word.size() ? std::optional(word.substr(k + 1)) : std::nullopt;
            if (ReadValue(attached, args, at, option, result)) {
                result.options.push_back(std::move(option));
            }
            return;
        }
        result.options.push_back(std::move(option));
    }
}

}  // namespace

ParsedArguments ParseOptions(std::span<const OptionSpec> specs, std::span<const char* const> args) {
    ParsedArguments result;
    size_t at = 0;
    while (at < args.size() && result.error.empty()) {
        const std::string_view word = Arg(args, at);
        if (word == "--") {
            for (++at; at < args.size(); ++at) {
                result.operands.push_back(Arg(args, at));
            }
        } else if (word.starts_with("--")) {
            ParseLong(specs, args, at, result);
        } else if (word.starts_with("-") && word.size() > 1) {
            ParseShort(specs, args, at, result);
        } else {
            result.operands.push_back(word);
            ++at;
        }
    }
    return result;
}

std::string Quoted(std::string_view text) {
    // Built up in place: GCC 12 at -O3 reports a false -Wrestrict overlap for "'" + text.
    std::string quoted(1, '\'');
    quoted.append(text);
    quoted.push_back('\'');
    return quoted;
}

std::string UsageErrorLine(std::string_view program, std::string_view what) {
    std::string line(program);
    line += ": ";
    line += what;
    line += "; try '";
    line += program;
    line += " --help'\n";
    return line;
}
