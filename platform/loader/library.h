#pragma once
// A shared library loaded when it is first needed rather than at the process's start: the
// command-line tools' image writers (tools/png.cpp, tools/gif.cpp) load libpng and giflib
// this way, so that a replay that writes no image never maps or relocates them. A writer
// calls OpenLibrary before its first image and FindSymbol for each function it calls; the
// library then stays loaded until the process ends.
#include <string>

// The library of that file name (its soname), opened once; nullptr when it cannot be, with
// the loader's reason in `error`.
void* OpenLibrary(const char* soname, std::string& error);

// The address of `name` in `library`; nullptr when it is not there, with the reason in
// `error`.
void* FindSymbol(void* library, const char* name, std::string& error);

// FindSymbol into a pointer of the function's own type.
template <class Function>
bool FindFunction(void* library, const char* name, Function*& function, std::string& error) {
    function = reinterpret_cast<Function*>(FindSymbol(library, name, error));
    return function != nullptr;
}
