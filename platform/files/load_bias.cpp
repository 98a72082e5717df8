// The load address from glibc's dynamic loader.
#include "platform/files/load_bias.h"

#include <dlfcn.h>
#include <link.h>

uintptr_t LoadBias(const void* code) {
    // 0 for a program that is not position-independent, whose addresses are already the
    // linked ones.
    Dl_info info;
    link_map* map = nullptr;
    if (dladdr1(code, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr) {
        return 0;
    }
    return map->l_addr;
}
