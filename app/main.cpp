#include "app/command_answers.h"
#include "app/command_line.h"
#include "app/program.h"
#include "platform/console/console.h"
#include "platform/output/write_signals.h"

int main(int argc, char** argv) {
    const CommandLine line = ReadCommandLine({argv + (argc > 0 ? 1 : 0), argv + argc});
    if (line.request != Request::Run) {
        // Only printing: a reader that has gone or a file-size limit fails the write instead
        // of ending the process by a signal.
        CatchWriteSignals();
    }
    switch (line.request) {
        case Request::Help:
            return PrintAnswer("balls", HelpText());
        case Request::Version:
            return PrintAnswer("balls", VersionText("balls"));
        case Request::Bad:
            return RefuseUsage("balls", line.error);
        case Request::Run:
            break;
    }
    ConsoleStart();
    ConsoleHalt(RunProgram());
}
