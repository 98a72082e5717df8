#pragma once
// The test side of the scripted file service (scripted_files.cpp), linked in place of
// platform/files/files.cpp: no file is touched. Rewrite always succeeds; Close answers what the
// test sets. Single-threaded, like the program.
#include <cstdint>
#include <functional>

namespace scripted_files {

// Runs inside every Close in place of closing; its answer is Close's. IoOk when none is set.
void SetClose(std::function<uint16_t()> close);

}  // namespace scripted_files
