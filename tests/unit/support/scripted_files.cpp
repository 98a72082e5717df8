// A file service that touches no file: Rewrite opens nothing and succeeds, Close answers what
// the test set.
#include "tests/unit/support/scripted_files.h"

#include <utility>

#include "platform/files/files.h"

namespace scripted_files {
namespace {

std::function<uint16_t()> closeHook;

}  // namespace

void SetClose(std::function<uint16_t()> close) {
    closeHook = std::move(close);
}

}  // namespace scripted_files

void Assign(TextFile& file, std::string_view name) {
    file.name = std::string(name);
    file.fd = -1;
}

uint16_t Rewrite(TextFile&) {
    return IoOk;
}

uint16_t Close(TextFile& file) {
    file.fd = -1;
    return scripted_files::closeHook ? scripted_files::closeHook() : uint16_t{IoOk};
}
