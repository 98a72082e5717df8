/* Loaded into a tool with LD_PRELOAD: the moment fopen creates a file whose name contains
 * BALLS_KILL_AT, the tool sends itself SIGTERM, before fopen has even returned: the tool must
 * still remove that file as it ends. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static FILE* opened(const char* name, const char* mode, const char* real_name) {
    FILE* (*real)(const char*, const char*) =
        (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, real_name);
    FILE* file = real(name, mode);
    const char* at = getenv("BALLS_KILL_AT");
    if (file != NULL && at != NULL && strstr(name, at) != NULL) {
        raise(SIGTERM);
    }
    return file;
}

FILE* fopen(const char* name, const char* mode) {
    return opened(name, mode, "fopen");
}

FILE* fopen64(const char* name, const char* mode) {
    return opened(name, mode, "fopen64");
}
