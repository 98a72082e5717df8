/*
 * Keeps files in memory and answers file calls on them, returning a negated errno on failure. A
 * path is reduced to a bare name, which finds the entry holding the bytes; opening fills a slot
 * with that name, the flags and a position. Later calls go from descriptor to slot, then by name
 * to the entry, so descriptors on one file share its bytes but not their positions. Entries can be
 * replaced but are not removed, so an open slot's name still finds one.
 */
#include "platform/web/page_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// What F_GETFL reports and F_SETFL may change, beside the access mode.
constexpr int StatusFlags = O_APPEND | O_NONBLOCK;

bool Writable(int flags) {
    const int access = flags & O_ACCMODE;
    return access == O_WRONLY || access == O_RDWR;
}

bool Readable(int flags) {
    const int access = flags & O_ACCMODE;
    return access == O_RDONLY || access == O_RDWR;
}

}  // namespace

std::optional<std::string> PageFolder::NameOf(std::string_view path) {
    if (path.starts_with("./")) {
        path.remove_prefix(2);
    } else if (path.starts_with("/")) {
        path.remove_prefix(1);
    }
    // Both "./log.txt" and "/log.txt" arrive here as "log.txt". One prefix is stripped, so "/"
    // alone is now empty and refused, as is "a/b".
    if (path.empty() || path == "." || path == ".." || path.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(path);
}

PageFolder::Entry* PageFolder::Named(std::string_view name) {
    for (auto& [entryName, entry] : entries_) {
        if (entryName == name) {
            return &entry;
        }
    }
    return nullptr;
}

const PageFolder::Entry* PageFolder::Find(std::string_view name) const {
    return const_cast<PageFolder*>(this)->Named(name);
}

std::span<uint8_t> PageFolder::PutFile(std::string_view name, size_t size) {
    Entry* entry = Named(name);
    if (entry == nullptr) {
        entry = &entries_.emplace_back(std::string(name), Entry{}).second;
    }
    *entry = Entry{false, std::vector<uint8_t>(size)};
    // The span refers to the entry's own buffer, so it must be filled before the file is replaced
    // or resized.
    return entry->bytes;
}

void PageFolder::PutFolder(std::string_view name) {
    Entry* entry = Named(name);
    if (entry == nullptr) {
        entry = &entries_.emplace_back(std::string(name), Entry{}).second;
    }
    *entry = Entry{true, {}};
}

int PageFolder::OpenCount(std::string_view name) const {
    return static_cast<int>(std::count_if(open_.begin(), open_.end(), [&](const auto& open) {
        return open.has_value() && open->name == name;
    }));
}

PageFolder::OpenFile* PageFolder::Lookup(int fd) {
    const int k = fd - FirstDescriptor;
    // Descriptors 3 to 18 stand for slots 0 to 15; an empty slot gives null like a number out of
    // range.
    if (k < 0 || k >= static_cast<int>(open_.size()) || !open_[k].has_value()) {
        return nullptr;
    }
    return &*open_[k];
}

const PageFolder::OpenFile* PageFolder::Lookup(int fd) const {
    return const_cast<PageFolder*>(this)->Lookup(fd);
}

// O_CREAT, O_EXCL, O_TRUNC and O_DIRECTORY act only during this call: the slot keeps just the
// access mode, O_APPEND and O_NONBLOCK.
int PageFolder::Open(std::string_view path, int flags) {
    const std::optional<std::string> name = NameOf(path);
    if (!name) {
        return -ENOENT;
    }
    Entry* entry = Named(*name);
    if (entry == nullptr) {
        if ((flags & O_CREAT) == 0) {
            return -ENOENT;
        }
    } else if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) {
        return -EEXIST;
    } else if (entry->folder && Writable(flags)) {
        return -EISDIR;
    } else if (!entry->folder && (flags & O_DIRECTORY) != 0) {
        return -ENOTDIR;
    }
    // The slot is found before the folder is touched, so running out of descriptors neither
    // creates nor empties a file. The lowest free one is taken: with 3 and 5 open, 4.
    const auto slot = std::find_if(open_.begin(), open_.end(), [](const auto& o) { return !o; });
    if (slot == open_.end()) {
        return -EMFILE;
    }
    if (entry == nullptr) {
        entries_.emplace_back(*name, Entry{});
    } else if (Writable(flags) && (flags & O_TRUNC) != 0) {
        entry->bytes.clear();
    }
    *slot = OpenFile{*name, flags & (O_ACCMODE | StatusFlags), 0};
    return FirstDescriptor + static_cast<int>(slot - open_.begin());
}

int PageFolder::Close(int fd) {
    if (Lookup(fd) == nullptr) {
        return -EBADF;
    }
    open_[fd - FirstDescriptor].reset();
    return 0;
}

int64_t PageFolder::Read(int fd, std::span<uint8_t> into) {
    OpenFile* open = Lookup(fd);
    if (open == nullptr || !Readable(open->flags)) {
        return -EBADF;
    }
    const Entry& entry = *Find(open->name);
    if (entry.folder) {
        return -EISDIR;
    }
    const int64_t size = static_cast<int64_t>(entry.bytes.size());
    // With 10 bytes, position 8 and room for 4, this gives 2. Past the end the difference is
    // negative and becomes 0, the end of the file.
    const int64_t n =
        std::clamp<int64_t>(size - open->position, 0, static_cast<int64_t>(into.size()));
    std::copy_n(entry.bytes.begin() + open->position, n, into.begin());
    open->position += n;
    return n;
}

int64_t PageFolder::Write(int fd, std::span<const uint8_t> bytes) {
    OpenFile* open = Lookup(fd);
    if (open == nullptr || !Writable(open->flags)) {
        return -EBADF;
    }
    std::vector<uint8_t>& content = Named(open->name)->bytes;
    // Another descriptor may have lengthened the file, or a seek moved the position, so the end is
    // taken anew at each write.
    if ((open->flags & O_APPEND) != 0) {
        open->position = static_cast<int64_t>(content.size());
    }
    const size_t end = static_cast<size_t>(open->position) + bytes.size();
    // Overwriting inside the file keeps its size. After a seek past the end the gap becomes zeros:
    // 4 bytes, position 6 and 2 more give 8.
    if (content.size() < end) {
        content.resize(end);
    }
    std::copy(bytes.begin(), bytes.end(), content.begin() + open->position);
    open->position = static_cast<int64_t>(end);
    return static_cast<int64_t>(bytes.size());
}

int64_t PageFolder::Seek(int fd, int64_t offset, int whence) {
    OpenFile* open = Lookup(fd);
    if (open == nullptr) {
        return -EBADF;
    }
    int64_t from = 0;
    switch (whence) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            from = open->position;
            break;
        case SEEK_END:
            from = static_cast<int64_t>(Find(open->name)->bytes.size());
            break;
        default:
            return -EINVAL;
    }
    // Only a negative target is refused; a position past the end is allowed and does not itself
    // lengthen the file.
    if (from + offset < 0) {
        return -EINVAL;
    }
    open->position = from + offset;
    return open->position;
}

int PageFolder::Truncate(int fd, int64_t length) {
    OpenFile* open = Lookup(fd);
    if (open == nullptr) {
        return -EBADF;
    }
    if (!Writable(open->flags) || length < 0) {
        return -EINVAL;
    }
    // Growing adds zeros and shrinking drops the tail; open positions stay where they are, even
    // beyond the new end.
    Named(open->name)->bytes.resize(static_cast<size_t>(length));
    return 0;
}

int PageFolder::GetFlags(int fd) const {
    const OpenFile* open = Lookup(fd);
    return open == nullptr ? -EBADF : open->flags;
}

int PageFolder::SetFlags(int fd, int flags) {
    OpenFile* open = Lookup(fd);
    if (open == nullptr) {
        return -EBADF;
    }
    // The access mode is kept whatever the caller passes, so a read-only descriptor cannot become
    // writable.
    open->flags = (open->flags & ~StatusFlags) | (flags & StatusFlags);
    return 0;
}

int PageFolder::Stat(int fd, Status& status) const {
    const OpenFile* open = Lookup(fd);
    if (open == nullptr) {
        return -EBADF;
    }
    const Entry& entry = *Find(open->name);
    status = Status{entry.folder, static_cast<int64_t>(entry.bytes.size())};
    return 0;
}

int PageFolder::StatPath(std::string_view path, Status& status) const {
    const std::optional<std::string> name = NameOf(path);
    const Entry* entry = name ? Find(*name) : nullptr;
    if (entry == nullptr) {
        return -ENOENT;
    }
    status = Status{entry->folder, static_cast<int64_t>(entry->bytes.size())};
    return 0;
}
