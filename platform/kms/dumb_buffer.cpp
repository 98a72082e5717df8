/*
 * Creating a buffer allocates it in the kernel, maps it, then registers it as a framebuffer,
 * noting each result in the DumbBuffer as it comes. Destroying undoes only the steps whose fields
 * are set, so a failed creation cleans up through it too.
 */
#include "platform/kms/dumb_buffer.h"

#include <errno.h>
#include <sys/mman.h>
#include <xf86drm.h>
#include <xf86drmMode.h>

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t Depth = 24;
constexpr uint32_t BitsPerPixel = 32;

}  // namespace

bool CreateDumbBuffer(int fd, int32_t width, int32_t height, DumbBuffer& buffer) {
    // Forgets what the buffer held without freeing it, so a live one goes through
    // DestroyDumbBuffer first.
    buffer = DumbBuffer{};
    drm_mode_create_dumb create{};
    create.width = static_cast<uint32_t>(width);
    create.height = static_cast<uint32_t>(height);
    create.bpp = BitsPerPixel;
    if (drmIoctl(fd, DRM_IOCTL_MODE_CREATE_DUMB, &create) != 0) {
        return false;
    }
    buffer.handle = create.handle;
    drm_mode_map_dumb map{};
    map.handle = create.handle;
    // The driver picks the pitch, the bytes from one row to the next, and may pad it. The stride
    // below counts 32-bit pixels: 5504 bytes become 1376, and a pitch that 4 does not divide is
    // refused.
    if (drmIoctl(fd, DRM_IOCTL_MODE_MAP_DUMB, &map) != 0 || create.pitch % 4 != 0) {
        DestroyDumbBuffer(fd, buffer);
        return false;
    }
    void* mapped = mmap(nullptr, create.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                        static_cast<off_t>(map.offset));
    if (mapped == MAP_FAILED) {
        DestroyDumbBuffer(fd, buffer);
        return false;
    }
    buffer.bytes = create.size;
    buffer.pixels = {static_cast<uint32_t*>(mapped), width, height,
                     static_cast<int32_t>(create.pitch / 4)};
    if (drmModeAddFB(fd, create.width, create.height, Depth, BitsPerPixel, create.pitch,
                     create.handle, &buffer.framebuffer) != 0) {
        buffer.framebuffer = 0;
        DestroyDumbBuffer(fd, buffer);
        return false;
    }
    return true;
}

bool FlushDumbBuffer(int fd, const DumbBuffer& buffer, const PixelRect* rects, size_t count) {
    // The kernel takes up to this many rectangles a call.
    std::array<drmModeClip, 256> clips;
    // 600 rectangles go as 256, 256 and 88; with none, the device is not asked and the answer is
    // true.
    while (count > 0) {
        const size_t n = std::min(count, clips.size());
        for (size_t i = 0; i < n; ++i) {
            const PixelRect& r = rects[i];
            // The second corner is exclusive: 30 x 40 at (10, 20) ends at (40, 60). Coordinates
            // must fit 16 unsigned bits.
            clips[i] = {static_cast<uint16_t>(r.x), static_cast<uint16_t>(r.y),
                        static_cast<uint16_t>(r.x + r.width),
                        static_cast<uint16_t>(r.y + r.height)};
        }
        if (drmModeDirtyFB(fd, buffer.framebuffer, clips.data(), static_cast<uint32_t>(n)) ==
            -ENODEV) {
            return false;
        }
        rects += n;
        count -= n;
    }
    return true;
}

void DestroyDumbBuffer(int fd, DumbBuffer& buffer) {
    if (buffer.framebuffer != 0) {
        drmModeRmFB(fd, buffer.framebuffer);
    }
    if (buffer.pixels.pixels != nullptr) {
        munmap(buffer.pixels.pixels, buffer.bytes);
    }
    if (buffer.handle != 0) {
        drm_mode_destroy_dumb destroy{};
        destroy.handle = buffer.handle;
        drmIoctl(fd, DRM_IOCTL_MODE_DESTROY_DUMB, &destroy);
    }
    buffer = DumbBuffer{};
}
