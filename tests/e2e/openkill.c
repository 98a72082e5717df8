/* Loaded into a tool with LD_PRELOAD: the tool sends itself SIGTERM the moment a file whose
 * name contains BALLS_KILL_AT comes to be, by fopen or by linkat, before the call has even
 * returned; or the moment a file is renamed to exactly BALLS_KILL_AT_RENAME. The tool must
 * still remove what it has not finished, and change its files together or not at all. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void kill_if_named(const char* name, const char* variable, int exact) {
    const char* at = getenv(variable);
    if (at != NULL && (exact ? strcmp(name, at) == 0 : strstr(name, at) != NULL)) {
        raise(SIGTERM);
    }
}

static FILE* opened(const char* name, const char* mode, const char* real_name) {
    FILE* (*real)(const char*, const char*) =
        (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, real_name);
    FILE* file = real(name, mode);
    if (file != NULL) {
        kill_if_named(name, "BALLS_KILL_AT", 0);
    }
    return file;
}

FILE* fopen(const char* name, const char* mode) {
    return opened(name, mode, "fopen");
}

FILE* fopen64(const char* name, const char* mode) {
    return opened(name, mode, "fopen64");
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    int (*real)(int, const char*, int, const char*, int) =
        (int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat");
    const int done = real(from_dir, from, to_dir, to, flags);
    if (done == 0) {
        kill_if_named(to, "BALLS_KILL_AT", 0);
    }
    return done;
}

int rename(const char* from, const char* to) {
    int (*real)(const char*, const char*) =
        (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const int done = real(from, to);
    if (done == 0) {
        kill_if_named(to, "BALLS_KILL_AT_RENAME", 1);
    }
    return done;
}
