#pragma once
// How balls and its tools answer on the command line, in one style: a text asked for
// (--help, --version) on standard output with status 0, or status 1 and one line when it
// cannot be written; a usage error as one line on standard error with status 2. main calls
// one of them and returns what it answers.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// 0 when all of `text` reached standard output; else 1, after the line
// "PROGRAM: cannot write standard output: REASON" on standard error.
int PrintAnswer(std::string_view program, std::string_view text);

// The answer to --version: "PROGRAM VERSION", then the copyright and licence lines, each
// ending in a line end. The same for balls and for every tool.
std::string VersionText(std::string_view program);

// UsageErrorLine (app/options.h) on standard error; answers 2.
int RefuseUsage(std::string_view program, std::string_view what);

// For a tool whose only option is -h/--help: the status to end with when the arguments
// already decide (the help printed, or a usage error refused); otherwise nothing, with the
// operands in `operands`.
std::optional<int> AnswerHelpOnly(std::string_view program, std::string_view help,
                                  std::span<const char* const> args,
                                  std::vector<std::string_view>& operands);
