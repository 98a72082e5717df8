// Presenting: the picture expanded into a free buffer where that buffer lacks it, attached to
// the surface, and only what changed since the last commit damaged. A buffer smaller than the
// picture gets the whole picture shrunk, and all of it damaged, at every refresh.
#include <cstdint>
#include <cstring>

#include "platform/graph/merge_rects.h"
#include "platform/wayland/client.h"
#include "platform/wayland/shrink.h"

namespace {

// XRGB8888, as every compositor takes it.
uint32_t DevicePixel(const Rgb& c) {
    return 0xFF000000u | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
}

bool Shrunk(const Client& c, Extent size) {
    return size.width < c.view.width || size.height < c.view.height;
}

// The buffer written for the last commit, when it is of `size` and buffer `index` was
// written for the commit before: `index` then lacks what that commit changed and what changed
// since, and the other holds the first. Null otherwise.
const ShmBuffer* OneCommitAhead(const Client& c, size_t index, Extent size) {
    const ShmBuffer& b = c.buffers[index];
    if (!c.lastCommitKnown || b.written == 0 || b.written + 1 != c.writes) {
        return nullptr;
    }
    for (const ShmBuffer& other : c.buffers) {
        if (&other != &b && other.written == c.writes && other.size == size) {
            return &other;
        }
    }
    return nullptr;
}

void CopyRect(const ShmBuffer& from, const PixelRect& area, const DevicePixels& out) {
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(out.stride);
        std::memcpy(out.pixels + row + area.x, from.pixels + row + area.x,
                    static_cast<size_t>(area.width) * sizeof(uint32_t));
    }
}

// Brings the rectangles buffer `index` lacks up to date, the picture at its whole size or
// larger. Buffers taken in turn are one commit behind: what the last commit changed is copied
// from the buffer it showed, then what changed since is expanded, as on a single buffer.
// Otherwise what it lacks (each ball's rectangles of several refreshes, mostly the same
// pixels) is merged and expanded once, straight from the picture.
void DrawLacking(Client& c, size_t index, const Placement& place, const DevicePixels& out) {
    const ShmBuffer& b = c.buffers[index];
    const auto device = [&](const PixelRect& r) {
        return DeviceRect(r, place, b.size.width, b.size.height);
    };
    if (const ShmBuffer* ahead = OneCommitAhead(c, index, b.size)) {
        for (const PixelRect& rect : c.lastCommit) {
            CopyRect(*ahead, device(rect), out);
        }
        for (const PixelRect& rect : c.damage.Uncommitted().rects) {
            DrawPlaced(c.view, place, device(rect), c.mapped, out);
        }
        return;
    }
    MergeOverlaps(c.damage.Lacks(index).rects, c.lacking);
    for (const PixelRect& rect : c.lacking) {
        DrawPlaced(c.view, place, device(rect), c.mapped, out);
    }
}

// Brings buffer `index` up to date with the picture.
void Draw(Client& c, size_t index) {
    ShmBuffer& b = c.buffers[index];
    const DevicePixels out{b.pixels, b.size.width, b.size.height, b.size.width};
    const Placement place = PlacePicture(b.size.width, b.size.height, c.view.width, c.view.height);
    const bool all = c.damage.LacksAll(index);
    if (Shrunk(c, b.size)) {
        const PixelRect picture =
            FitPicture(b.size.width, b.size.height, c.view.width, c.view.height);
        if (all) {
            FillAround(picture, DevicePixel({0, 0, 0}), out);
        }
        DrawShrunk(c.view, picture, c.mapped, out);
    } else if (all) {
        const PixelRect picture =
            DeviceRect({0, 0, c.view.width, c.view.height}, place, b.size.width, b.size.height);
        FillAround(picture, DevicePixel({0, 0, 0}), out);
        DrawPlaced(c.view, place, picture, c.mapped, out);
    } else {
        DrawLacking(c, index, place, out);
    }
    c.damage.Written(index);
    b.written = ++c.writes;
}

// Tells the compositor what changed since the last commit, in the buffer's pixels.
void DamageChanged(Client& c, Extent size) {
    const BufferDamage::Need changed = c.damage.Uncommitted();
    // Where a viewport scales the buffer, kwin leaves stale rows of device pixels behind any
    // damage smaller than the whole buffer, however wide (measured up to 12 pixels a side,
    // in buffer or in surface coordinates): the whole buffer then.
    if (changed.all || Shrunk(c, size) || c.layout.viewport) {
        wl_surface_damage_buffer(c.surface, 0, 0, INT32_MAX, INT32_MAX);
    } else {
        const Placement place = PlacePicture(size.width, size.height, c.view.width, c.view.height);
        for (const PixelRect& rect : changed.rects) {
            const PixelRect d =
                DamageRect(DeviceRect(rect, place, size.width, size.height), c.layout);
            if (!d.Empty()) {
                wl_surface_damage_buffer(c.surface, d.x, d.y, d.width, d.height);
            }
        }
    }
    c.lastCommitKnown = !changed.all;
    c.lastCommit.assign(changed.rects.begin(), changed.rects.end());
    c.damage.Committed();
}

// The surface's scale and viewport, where they changed since the last commit.
void ApplyLayout(Client& c) {
    if (c.layout.bufferScale != c.bufferScale) {
        wl_surface_set_buffer_scale(c.surface, c.layout.bufferScale);
        c.bufferScale = c.layout.bufferScale;
    }
    const Extent destination = c.layout.viewport ? c.units : Extent{};
    if (c.viewport != nullptr && destination != c.destination) {
        const bool unset = destination == Extent{};
        wp_viewport_set_destination(c.viewport, unset ? -1 : destination.width,
                                    unset ? -1 : destination.height);
        c.destination = destination;
    }
}

// Where the window's layout has no buffer to be had: the window takes the first of the
// other sizes whose buffer can be had, and everything is drawn anew.
int FallBack(Client& c) {
    const bool viewport = c.viewport != nullptr;
    const BufferLayout own = LayoutBuffer(c.ownUnits, c.scale, viewport);
    const BufferLayout once = LayoutBuffer(c.minimum, c.scale, viewport);
    const struct {
        Extent units;
        BufferLayout layout;
    } others[] = {{c.shownUnits, c.shownLayout}, {c.ownUnits, own}, {c.minimum, once}};
    for (const auto& other : others) {
        if (other.units == Extent{} || other.layout.buffer == c.refused ||
            other.layout == c.layout) {
            continue;
        }
        const int index = FreeBuffer(c, other.layout.buffer);
        if (index == NoBuffer) {
            continue;
        }
        c.units = other.units;
        c.layout = other.layout;
        c.damage.ChangeAll();
        return index;
    }
    return NoBuffer;
}

// A free buffer of the window's layout; where none can be had, of a size it falls back to.
int BufferToPresent(Client& c) {
    const int index = c.layout.buffer == c.refused ? NoBuffer : FreeBuffer(c, c.layout.buffer);
    if (index != NoBuffer) {
        return index;
    }
    // Not tried again, but for the size last shown: that one is tried at every refresh.
    const int error = c.bufferError;
    if (c.layout.buffer != c.shownLayout.buffer) {
        c.refused = c.layout.buffer;
    }
    const int fallen = FallBack(c);
    if (fallen == NoBuffer) {
        c.bufferError = error;  // the window's own size's reason
    }
    return fallen;
}

}  // namespace

void MapPalette(Client& c) {
    for (size_t i = 0; i < c.mapped.size(); ++i) {
        c.mapped[i] = DevicePixel((*c.view.palette)[i]);
    }
}

bool Present(Client& c) {
    if (c.surface == nullptr || !c.configuredOnce) {
        return false;
    }
    if (c.damage.Uncommitted().Empty() && !c.presentWaiting) {
        if (c.commitNeeded) {
            wl_surface_commit(c.surface);  // the configure's acknowledgement takes effect
            c.commitNeeded = false;
        }
        return true;
    }
    const int index = BufferToPresent(c);
    c.presentWaiting = index == BuffersHeld;  // until the compositor lets go of one
    if (index < 0) {
        return false;
    }
    ShmBuffer& b = c.buffers[static_cast<size_t>(index)];
    Draw(c, static_cast<size_t>(index));
    ApplyLayout(c);
    wl_surface_attach(c.surface, b.buffer, 0, 0);
    DamageChanged(c, b.size);
    b.busy = true;
    wl_surface_commit(c.surface);
    c.committedUnits = c.units;
    c.commitNeeded = false;
    c.shownLayout = c.layout;
    c.shownUnits = c.units;
    return true;
}
