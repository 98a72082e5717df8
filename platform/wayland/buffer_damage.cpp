#include "platform/wayland/buffer_damage.h"

void BufferDamage::SetPicture(int32_t width, int32_t height) {
    for (Slot& slot : slots_) {
        slot.area.SetBounds(width, height);
        slot.all = true;
    }
}

void BufferDamage::Change(std::span<const PixelRect> rects) {
    // Every slot that held nothing ends with the same list (the buffer just written and the
    // commit, at every refresh): it is worked out once and copied.
    const ChangedArea* fresh = nullptr;
    for (Slot& slot : slots_) {
        if (slot.all) {
            continue;
        }
        const bool empty = slot.area.Empty();
        if (empty && fresh != nullptr) {
            slot.area = *fresh;
            continue;
        }
        for (const PixelRect& r : rects) {
            slot.area.Add(r);
        }
        if (empty) {
            fresh = &slot.area;
        }
    }
}

void BufferDamage::ChangeAll() {
    for (Slot& slot : slots_) {
        slot.all = true;
        slot.area.Clear();
    }
}

void BufferDamage::Renew(size_t index) {
    if (index < MaxBuffers) {
        slots_[index].all = true;
        slots_[index].area.Clear();
    }
}

BufferDamage::Need BufferDamage::NeedOf(size_t slot) const {
    if (slot > CommitSlot) {
        return {};
    }
    const Slot& s = slots_[slot];
    return s.all ? Need{true, {}} : Need{false, s.area.Rects()};
}

void BufferDamage::Clear(size_t slot) {
    if (slot <= CommitSlot) {
        slots_[slot].all = false;
        slots_[slot].area.Clear();
    }
}
