// Reading a keymap's text from the compositor's descriptor, within the file's own size.
#include "platform/wayland/keymap_text.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

std::string ReadKeymapText(int fd, uint32_t size) {
    struct stat st {};
    if (size > MaxKeymapBytes || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        return {};
    }
    const size_t length = std::min<size_t>(size, static_cast<size_t>(st.st_size));
    std::string text(length, '\0');
    size_t done = 0;
    while (done < length) {
        // At an offset of its own: the compositor may share the file's position with others.
        const ssize_t got = pread(fd, text.data() + done, length - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;  // the file shrank, or cannot be read: what was read is all there is
        }
        done += static_cast<size_t>(got);
    }
    text.resize(strnlen(text.data(), done));
    return text;
}
