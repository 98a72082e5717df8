#pragma once
// The current folder of a run on the page: the only folder the program sees there, held in
// memory for the run and gone with it. The page puts the driver file in it before the program
// starts; the program reads it and creates log.txt there through the system's file calls,
// which the page's system (page_system.cpp) answers from here. Pure.
//
// It holds regular files and folders by name, with no links and no other folders inside it:
// a name may start with "./" or "/" (the current folder is the root), and any other path
// does not exist. Descriptors start at 3 (0 to 2 are the standard streams). Errors are the
// system's errno values, returned negated as its calls return them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class PageFolder {
  public:
    static constexpr int FirstDescriptor = 3;
    static constexpr int MaxOpen = 16;

    struct Entry {
        bool folder = false;
        std::vector<uint8_t> bytes;
    };
    // What fstat tells of a descriptor's entry.
    struct Status {
        bool folder = false;
        int64_t size = 0;
    };

    // Puts a file of `size` zero bytes, replacing whatever had that name, and returns its
    // bytes to be filled; or a folder. The page calls them before the program starts.
    std::span<uint8_t> PutFile(std::string_view name, size_t size);
    void PutFolder(std::string_view name);
    // The entry of that name, and how many descriptors have it open.
    const Entry* Find(std::string_view name) const;
    int OpenCount(std::string_view name) const;

    // The system's calls, with open's O_ flags and fcntl's F_GETFL / F_SETFL.
    int Open(std::string_view path, int flags);
    int Close(int fd);
    int64_t Read(int fd, std::span<uint8_t> into);
    int64_t Write(int fd, std::span<const uint8_t> bytes);
    int64_t Seek(int fd, int64_t offset, int whence);
    int Truncate(int fd, int64_t length);
    int GetFlags(int fd) const;
    int SetFlags(int fd, int flags);
    // fstat's answer, or the negated errno.
    int Stat(int fd, Status& status) const;
    // stat's answer by path.
    int StatPath(std::string_view path, Status& status) const;

  private:
    struct OpenFile {
        std::string name;
        int flags = 0;
        int64_t position = 0;
    };
    static std::optional<std::string> NameOf(std::string_view path);
    OpenFile* Lookup(int fd);
    const OpenFile* Lookup(int fd) const;

    Entry* Named(std::string_view name);

    // A handful at most: looked through in turn.
    std::vector<std::pair<std::string, Entry>> entries_;
    std::array<std::optional<OpenFile>, MaxOpen> open_;
};
