#pragma once
// The one file a tool writes, replaced only when it is complete.
//
//  - A regular file, or a name that does not exist yet, is written as a file of its own in the
//    same folder: unnamed while it is written (O_TMPFILE, where the file system has it), so
//    that even SIGKILL leaves nothing behind, and named under a temporary name beside it only
//    once it is complete; Place renames it into place. A file that is replaced keeps its
//    permissions, the set-user-ID, set-group-ID and sticky bits included (and its owner, where
//    the tool may give it). A file the user may not write is refused, as a shell redirection
//    would refuse it; so is one the user may write but not replace whole (in a folder the user
//    may not write, or another user's file in a sticky folder such as /tmp), at Open.
//  - A symbolic link is followed: a link to a regular file has its target replaced that way
//    (the new file beside the target), and a dangling one has its target created so; the link
//    itself stays as it was.
//  - "-", or a name for standard output's own file when that is a regular file, a pipe, a
//    socket or a terminal (/dev/stdout, /proc/self/fd/1, or the file the shell redirected it
//    to), is standard output: flushed by Finish, never closed.
//  - Anything else (a device, a FIFO) is written in place.
// Nothing is ever removed but the temporary file.
//
// The tool calls Open before its work, so that a name that cannot be written fails at once;
// then Write as often as it needs; then Commit, or, for several files that change together,
// Finish for each and then Place for each with the signals held (cleanup.h). Abandon (also run
// by the destructor when Place was not reached) removes the new file, and so does an end by a
// signal (cleanup.h). Every failure leaves Error(): the system's reason.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/output/output_target.h"

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Abandon(); }

    bool Open(const std::string& path);
    // False once any write has failed.
    bool Write(const void* data, size_t size);
    // All but the rename: the file flushed, closed, given its permissions and named beside
    // its place. False, and the new file removed, when any of it, or any Write, failed.
    bool Finish();
    // After Finish: the rename into place (nothing for standard output or a file written in
    // place). It is the one step left that changes a file the user sees.
    bool Place();
    // Finish, then Place.
    bool Commit();
    void Abandon();

    // After a successful Open: whether the bytes go to standard output.
    bool ToStandardOutput() const { return standardOutput_; }
    // After a successful Open of both: true when they write the same file (not counting a
    // device such as /dev/null, which takes any number of writers).
    bool SameFileAs(const OutputFile& other) const { return SameFile(identity_, other.identity_); }
    const std::string& Name() const { return path_; }
    // "reason" of the first failure, as the system names it.
    const std::string& Error() const { return error_; }

  private:
    bool Fail(int err);
    bool Fail(const std::string& reason);
    bool OpenNew(const std::string& target, bool replacing);
    bool OpenUnnamed(const std::string& folder);
    bool OpenNamed(const std::string& folder, const std::string& name);
    bool Name();
    bool Close();

    std::string path_;
    std::string folder_;     // where the new file is made
    std::string temporary_;  // its temporary name, once it has one; empty when unnamed
    std::string target_;     // what the new file is renamed to; empty when written in place
    bool unnamed_ = false;   // the new file has no name yet (O_TMPFILE)
    bool replacing_ = false;
    mode_t mode_ = 0;  // the replaced file's permissions
    int mark_ = -1;    // the temporary name's mark for removal on an early end
    std::FILE* stream_ = nullptr;
    bool standardOutput_ = false;
    FileIdentity identity_;
    std::string error_;
};

// The temporary name for a file called `name` (no folder) in a folder that takes names of up
// to `nameMax` bytes: "." NAME "." UNIQUE, with NAME cut (at a character boundary of UTF-8)
// as far as it must be for the whole to fit.
std::string TemporaryFileName(std::string_view name, size_t nameMax, std::string_view unique);
