/*
 * Tracks what each buffer and the commit still lack, one slot apiece. Changed rectangles queue in
 * waiting and merge into area when NeedOf asks or the queue would pass MaxRects. A slot marked all
 * skips them until Clear.
 */
#include "platform/wayland/buffer_damage.h"

void BufferDamage::SetPicture(int32_t width, int32_t height) {
    for (Slot& slot : slots_) {
        slot.area.SetBounds(width, height);
        slot.all = true;
    }
}

void BufferDamage::Change(std::span<const PixelRect> rects) {
    for (Slot& slot : slots_) {
        if (slot.all) {
            continue;
        }
        if (slot.waiting.size() + rects.size() > ChangedArea::MaxRects) {
            Fold(slot);
        }
        slot.waiting.insert(slot.waiting.end(), rects.begin(), rects.end());
    }
}

// Changes a const Slot through its mutable members, so that the const NeedOf can merge late.
void BufferDamage::Fold(const Slot& slot) {
    for (const PixelRect& r : slot.waiting) {
        slot.area.Add(r);
    }
    slot.waiting.clear();
}

void BufferDamage::ChangeAll() {
    for (Slot& slot : slots_) {
        slot.all = true;
        slot.area.Clear();
        slot.waiting.clear();
    }
}

void BufferDamage::Renew(size_t index) {
    // The bound leaves out CommitSlot: a new buffer does not alter what the next commit must
    // report.
    if (index < MaxBuffers) {
        slots_[index].all = true;
        slots_[index].area.Clear();
        slots_[index].waiting.clear();
    }
}

BufferDamage::Need BufferDamage::NeedOf(size_t slot) const {
    if (slot > CommitSlot) {
        return {};
    }
    const Slot& s = slots_[slot];
    if (!s.all) {
        Fold(s);
    }
    return s.all ? Need{true, {}} : Need{false, s.area.Rects()};
}

void BufferDamage::Clear(size_t slot) {
    if (slot <= CommitSlot) {
        slots_[slot].all = false;
        slots_[slot].area.Clear();
        slots_[slot].waiting.clear();
    }
}
