#pragma once
// The one file a tool writes, replaced only when it is complete. A regular file, or a name
// that does not exist yet, is written under a temporary name in the same folder and renamed
// into place by Commit. Anything else (a device, a FIFO, a symbolic link, a terminal, or "-"
// for standard output) is written in place. Nothing is ever removed but the temporary file.
//
// The tool calls Open before its work, so that an unwritable name fails at once; then Write
// as often as it needs; then Commit. Abandon (also run by the destructor when Commit was not
// reached) removes the temporary file, and so does an end by a signal (cleanup.h). Every
// failure leaves Error(): the system's reason.
#include <cstddef>
#include <cstdio>
#include <string>

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Abandon(); }

    // "-" is standard output, which is flushed but not closed by Commit.
    bool Open(const std::string& path);
    bool Write(const void* data, size_t size);
    bool Commit();
    void Abandon();

    const std::string& Name() const { return path_; }
    // "reason" of the first failure, as the system names it.
    const std::string& Error() const { return error_; }

  private:
    bool Fail(int err);
    bool Close();

    std::string path_;
    std::string temporary_;  // empty when written in place
    int mark_ = -1;          // the temporary file's mark for removal on an early end
    std::FILE* stream_ = nullptr;
    bool standardOutput_ = false;
    std::string error_;
};
