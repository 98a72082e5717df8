/*
 * Sends a command's outcome to a stream and pairs it with an exit status. Text that was asked for
 * goes through PrintAnswer, a refused line through RefuseUsage. AnswerHelpOnly parses a tool's
 * arguments and ends in one of these two, or hands the operands back.
 */
#include "app/command_answers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/options.h"

#ifndef BALLS_VERSION
#error "BALLS_VERSION comes from the build's project version"
#endif

int PrintAnswer(std::string_view program, std::string_view text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // Saved before the flush, which may set errno itself and hide why the write failed.
    const int writeError = errno;
    const bool flushed = std::fflush(stdout) == 0;
    if (written && flushed && !std::ferror(stdout)) {
        return 0;
    }
    // A short write's own errno wins; otherwise errno is what the flush left. EIO stands in when
    // nothing was set.
    const int reason = !written && writeError != 0 ? writeError : errno;
    const std::string line = std::string(program) + ": cannot write standard output: " +
                             std::strerror(reason != 0 ? reason : EIO) + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
}

std::string VersionText(std::string_view program) {
    return std::string(program) +
           " " BALLS_VERSION
           "\n"
           "Copyright (c) 2026 The balls authors\n"
           "This is free software under the MIT License: there is NO WARRANTY.\n";
}

int RefuseUsage(std::string_view program, std::string_view what) {
    std::fputs(UsageErrorLine(program, what).c_str(), stderr);
    return 2;
}

std::optional<int> AnswerHelpOnly(std::string_view program, std::string_view help,
                                  std::span<const char* const> args,
                                  std::vector<std::string_view>& operands) {
    constexpr OptionSpec Options[] = {{0, 'h', "help", false}};
    ParsedArguments parsed = ParseOptions(Options, args);
    // Tested before the error: "-h --bad" prints the help, while "--bad -h" stops parsing at the
    // error and is refused.
    if (!parsed.options.empty()) {
        return PrintAnswer(program, help);
    }
    if (!parsed.error.empty()) {
        return RefuseUsage(program, parsed.error);
    }
    operands = std::move(parsed.operands);
    return std::nullopt;
}
