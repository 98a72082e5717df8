// A keymap's text read from the compositor's descriptor: never past the file's end, whatever
// size the compositor states, and nothing from what is not a regular file.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "platform/wayland/keymap_text.h"

namespace {

// A file in memory holding `content`, as compositors hand keymaps over.
int MemoryFile(const std::string& content) {
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    return fd;
}

const std::string Keymap = "xkb_keymap { xkb_keycodes { }; };";

TEST(KeymapText, IsReadWithinTheFileWhateverSizeIsStated) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const std::string noNul = Keymap + std::string(page - Keymap.size(), ' ');
    const struct {
        const char* what;
        std::string content;
        uint32_t stated;
        std::string want;
    } cases[] = {
        {"the size of the text and its NUL", Keymap + '\0', uint32_t(Keymap.size() + 1), Keymap},
        {"a NUL before the end", Keymap + '\0' + "rest", uint32_t(Keymap.size() + 5), Keymap},
        {"no NUL, a page stated past a whole page", noNul, uint32_t(2 * page), noNul},
        {"an empty file stated as the largest keymap", "", MaxKeymapBytes, ""},
        {"a size that cuts the text", Keymap, 10, Keymap.substr(0, 10)},
        {"a size of 0", Keymap, 0, ""},
        {"larger than any keymap", Keymap, MaxKeymapBytes + 1, ""},
    };
    for (const auto& c : cases) {
        const int fd = MemoryFile(c.content);
        EXPECT_EQ(ReadKeymapText(fd, c.stated), c.want) << c.what;
        close(fd);
    }
}

TEST(KeymapText, FromWhatIsNoRegularFileIsEmpty) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], Keymap.data(), Keymap.size()), static_cast<ssize_t>(Keymap.size()));
    EXPECT_EQ(ReadKeymapText(ends[0], uint32_t(Keymap.size())), "");
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(ReadKeymapText(-1, 100), "");
}

}  // namespace
