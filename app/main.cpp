#include <cstdio>
#include <string_view>

#include "app/command_line.h"
#include "app/program.h"
#include "platform/console/console.h"

namespace {

// Status 0 when the whole text reached standard output, else 1 with a line on standard error.
int Print(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
        std::fputs("balls: cannot write standard output\n", stderr);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    switch (ReadCommandLine({argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)})) {
        case Request::Help:
            return Print(HelpText());
        case Request::Version:
            return Print(VersionText());
        case Request::Run:
            break;
    }
    ConsoleStart();
    ConsoleHalt(RunProgram());
}
