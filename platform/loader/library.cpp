// Shared libraries through glibc's dynamic loader.
#include "platform/loader/library.h"

#include <dlfcn.h>

void* OpenLibrary(const char* soname, std::string& error) {
    // Opening a library that is already open only counts it again.
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : std::string("cannot load ") + soname;
    }
    return library;
}

void* FindSymbol(void* library, const char* name, std::string& error) {
    dlerror();
    void* address = dlsym(library, name);
    if (address == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : std::string("no ") + name;
    }
    return address;
}
