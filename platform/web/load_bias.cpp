// In a web page the code is a WebAssembly module, and the addresses the browser gives are
// offsets in the module's file (balls.wasm) already.
#include "platform/files/load_bias.h"

uintptr_t LoadBias(const void*) {
    return 0;
}
