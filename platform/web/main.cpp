// The program's start in a web page. The page starts it with no arguments (program.js), so
// there is no command line to read, nor help or version to print (app/main.cpp reads the
// desktop program's): the console, the program, and its end, as everywhere.
#include "app/program.h"
#include "platform/console/console.h"

int main() {
    ConsoleStart();
    ConsoleHalt(RunProgram());
}
