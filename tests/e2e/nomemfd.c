/* Loaded into the program with LD_PRELOAD: a system without memfd_create, which answers
 * ENOSYS as an old kernel, or a sandbox that forbids it, does. */
#define _GNU_SOURCE
#include <errno.h>
#include <sys/mman.h>

int memfd_create(const char* name, unsigned int flags) {
    (void)name;
    (void)flags;
    errno = ENOSYS;
    return -1;
}
