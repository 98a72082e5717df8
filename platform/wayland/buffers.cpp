// The window's buffers: shared memory the compositor reads the picture from. A buffer is
// written only while the compositor does not hold it (from its attach to its release); a
// second, and rarely a third, is made when the ones there are still held.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/wayland/client.h"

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

// Makes `b` a buffer of `size` pixels; false, with `b` empty, when the memory cannot be had.
bool Create(Client& c, ShmBuffer& b, Extent size) {
    const size_t stride = static_cast<size_t>(size.width) * sizeof(uint32_t);
    const size_t bytes = stride * static_cast<size_t>(size.height);
    if (size.width <= 0 || size.height <= 0 || bytes > INT32_MAX) {
        return false;
    }
    const int fd = memfd_create("balls-window", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return false;
    }
    void* pixels = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
        pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    // The compositor may rely on the size staying as it is.
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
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
    for (size_t i = 0; i < c.buffers.size(); ++i) {
        ShmBuffer& b = c.buffers[i];
        if (b.busy) {
            continue;
        }
        Destroy(b);
        if (!Create(c, b, size)) {
            return -1;
        }
        c.damage.Renew(i);
        return static_cast<int>(i);
    }
    return -1;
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
