#pragma once
// Where a tool's output name leads, decided before anything is written: OutputFile::Open asks
// ResolveOutput first, then ReplaceRefusal for a file it would replace, and OutputFile keeps
// the FileIdentity of what it writes so that two outputs can be told apart.
#include <sys/types.h>

#include <string>

enum class OutputKind {
    StandardOutput,  // "-", or a name for standard output's own file
    Replace,         // an existing regular file: replaced whole by a rename
    Create,          // a name that does not exist yet: made whole by a link or a rename
    InPlace,         // anything else (a device, a FIFO): written as it is
};

struct OutputTarget {
    OutputKind kind = OutputKind::InPlace;
    std::string path;  // the file written: a link's target for a link
    int error = 0;     // the system's error when the name leads nowhere usable
};

// `name` resolved: links followed (a dangling one to the name it would create), standard
// output's own file recognised when writing to it by name would mix the bytes with whatever
// else goes there (a regular file, a pipe, a socket or a terminal).
OutputTarget ResolveOutput(const std::string& name);

// Why the regular file `path` cannot be replaced by a rename in its folder though it can be
// written, or empty when it can: a folder the user may not write, or a sticky folder (/tmp)
// where only the file's owner, the folder's owner or a privileged user may replace it.
std::string ReplaceRefusal(const std::string& path);

// What a file is, to tell whether two outputs are one: a file that exists by its device and
// inode, a file not made yet by its folder's and its name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;         // 0 while unknown
    std::string name;        // for a file not made yet
    bool shareable = false;  // a character device such as /dev/null: any number may write it
};

// The identity of the file at `path` once it exists, or of the file it would create. False
// when neither it nor its folder can be looked at.
bool IdentityOf(const std::string& path, FileIdentity& identity);
FileIdentity IdentityOfDescriptor(int fd);

// True when the two are the same file and it is not one that any number may write.
bool SameFile(const FileIdentity& a, const FileIdentity& b);
