/* Loaded into the program with LD_PRELOAD: right after the program's first shmget, stops the
 * process whose id BALLS_STOP_PID gives (SIGSTOP): the X server then stops answering between
 * the shared segment's creation and its attach. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/shm.h>
#include <sys/types.h>

int shmget(key_t key, size_t size, int flags) {
    static int (*real)(key_t, size_t, int);
    static int stopped;
    if (real == NULL) {
        real = (int (*)(key_t, size_t, int))dlsym(RTLD_NEXT, "shmget");
    }
    const int id = real(key, size, flags);
    const char* pid = getenv("BALLS_STOP_PID");
    if (!stopped && pid != NULL) {
        stopped = 1;
        kill((pid_t)atol(pid), SIGSTOP);
    }
    return id;
}
