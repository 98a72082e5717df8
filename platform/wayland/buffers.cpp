// The window's buffers: shared memory the compositor reads the picture from. A buffer is
// written only while the compositor does not hold it (from its attach to its release); a
// second, and rarely a third, is made when the ones there are still held.
#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/wayland/client.h"
#include "platform/wayland/shared_memory.h"

namespace {

void Released(void* data, wl_buffer*) {
    static_cast<ShmBuffer*>(data)->busy = false;
}

const wl_buffer_listener BufferListener = {Released};

void Destroy(ShmBuffer& b) {
    Drop(b.buffer, wl_buffer_destroy);
    if (b.pixels != nullptr) {
        munmap(b.pixels, b.bytes);
    }
    b = ShmBuffer{};
}

// Makes `b` a buffer of `size` pixels; false, with `b` empty and the errno in
// c.bufferError, when the memory cannot be had.
bool Create(Client& c, ShmBuffer& b, Extent size) {
    const size_t stride = static_cast<size_t>(size.width) * sizeof(uint32_t);
    const size_t bytes = stride * static_cast<size_t>(size.height);
    // A pool's size is a 32-bit number: a larger buffer is one too large to be had.
    if (size.width <= 0 || size.height <= 0 || bytes > INT32_MAX) {
        c.bufferError = EFBIG;
        return false;
    }
    const int fd = SharedMemoryFile(bytes);
    void* pixels = MAP_FAILED;
    if (fd >= 0) {
        pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (pixels == MAP_FAILED) {
        c.bufferError = errno;
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(c.shm, fd, static_cast<int32_t>(bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, size.width, size.height,
                                         static_cast<int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b.buffer, &BufferListener, &b);
    b.pixels = static_cast<uint32_t*>(pixels);
    b.bytes = bytes;
    b.size = size;
    b.busy = false;
    return true;
}

}  // namespace

int FreeBuffer(Client& c, Extent size) {
    for (size_t i = 0; i < c.buffers.size(); ++i) {
        if (c.buffers[i].buffer != nullptr && !c.buffers[i].busy && c.buffers[i].size == size) {
            return static_cast<int>(i);
        }
    }
    // A new one goes where there is none yet, else in place of a free one of another size.
    size_t slot = c.buffers.size();
    for (size_t i = 0; i < c.buffers.size(); ++i) {
        if (c.buffers[i].buffer == nullptr) {
            slot = i;
            break;
        }
        if (!c.buffers[i].busy && slot == c.buffers.size()) {
            slot = i;
        }
    }
    if (slot == c.buffers.size()) {
        return BuffersHeld;
    }
    Destroy(c.buffers[slot]);
    if (!Create(c, c.buffers[slot], size)) {
        return NoBuffer;
    }
    c.damage.Renew(slot);
    return static_cast<int>(slot);
}

void DropStaleBuffers(Client& c) {
    for (ShmBuffer& b : c.buffers) {
        if (b.buffer != nullptr && !b.busy && b.size != c.layout.buffer) {
            Destroy(b);
        }
    }
}

void DestroyBuffers(Client& c) {
    for (ShmBuffer& b : c.buffers) {
        Destroy(b);
    }
}
