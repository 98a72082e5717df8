#pragma once
// The one file a tool writes, replaced only when it is complete.
//
//  - A regular file, or a name that does not exist yet, is written under a temporary name in
//    the same folder and renamed into place by Commit. A file that is replaced keeps its
//    permissions (and its owner, where the tool may give it); a file the user may not write is
//    refused, as a shell redirection would refuse it.
//  - A symbolic link is followed: a link to a regular file has its target replaced that way
//    (the temporary file beside the target), and a dangling one has its target created so;
//    the link itself stays as it was.
//  - "-", or a name for standard output's own file when that is a regular file, a pipe, a
//    socket or a terminal (/dev/stdout, /proc/self/fd/1, or the file the shell redirected it
//    to), is standard output: flushed by Commit, never closed.
//  - Anything else (a device, a FIFO) is written in place.
// Nothing is ever removed but the temporary file.
//
// The tool calls Open before its work, so that an unwritable name fails at once; then Write
// as often as it needs; then Commit. Abandon (also run by the destructor when Commit was not
// reached) removes the temporary file, and so does an end by a signal (cleanup.h). Every
// failure leaves Error(): the system's reason.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Abandon(); }

    bool Open(const std::string& path);
    bool Write(const void* data, size_t size);
    bool Commit();
    void Abandon();

    // After a successful Open: whether the bytes go to standard output.
    bool ToStandardOutput() const { return standardOutput_; }
    const std::string& Name() const { return path_; }
    // "reason" of the first failure, as the system names it.
    const std::string& Error() const { return error_; }

  private:
    bool Fail(int err);
    bool Fail(const std::string& reason);
    bool Close();
    bool OpenTemporary(const std::string& target, bool replacing);

    std::string path_;
    std::string temporary_;  // empty when written in place
    std::string target_;     // what the temporary file is renamed to
    int mark_ = -1;          // the temporary file's mark for removal on an early end
    std::FILE* stream_ = nullptr;
    bool standardOutput_ = false;
    std::string error_;
};

// The temporary name for a file called `name` (no folder) in a folder that takes names of up
// to `nameMax` bytes: "." NAME "." UNIQUE, with NAME cut (at a character boundary of UTF-8)
// as far as it must be for the whole to fit.
std::string TemporaryFileName(std::string_view name, size_t nameMax, std::string_view unique);
