// Whether WAYLAND_SOCKET's number names a Wayland connection.
#include "platform/wayland/wayland_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace {

// A descriptor's number: decimal digits alone, as the variable is written. -1 otherwise.
int Number(const char* value) {
    if (value == nullptr || *value == '\0') {
        return -1;
    }
    long number = 0;
    for (const char* p = value; *p != '\0'; ++p) {
        // A sign, a space or a trailing letter refuses the whole value: "+5" and "5x" give -1,
        // though "007" gives 7.
        if (*p < '0' || *p > '9') {
            return -1;
        }
        number = number * 10 + (*p - '0');
        // Tested at each digit, so a 64-bit long cannot overflow: 2147483648 is refused at its
        // tenth digit.
        if (number > INT_MAX) {
            return -1;
        }
    }
    return static_cast<int>(number);
}

// A query that fails counts as a mismatch.
bool IsOption(int fd, int option, int want) {
    int value = 0;
    socklen_t length = sizeof value;
    return getsockopt(fd, SOL_SOCKET, option, &value, &length) == 0 && value == want;
}

}  // namespace

int WaylandSocketDescriptor(const char* value) {
    const int fd = Number(value);
    struct stat st {};
    // Number's -1 is caught by the first test too; a closed descriptor fails fstat.
    if (fd <= STDERR_FILENO || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        return -1;
    }
    return IsOption(fd, SO_DOMAIN, AF_UNIX) && IsOption(fd, SO_TYPE, SOCK_STREAM) ? fd : -1;
}
