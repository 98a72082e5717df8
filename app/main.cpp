#include "app/program.h"
#include "platform/console.h"

int main() {
    ConsoleStart();
    ConsoleHalt(RunProgram());
}
