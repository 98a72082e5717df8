#pragma once
// What each buffer of the Wayland window lacks, and what the next commit changes. The window
// (platform/wayland/present.cpp) draws into whichever buffer the compositor has let go of, so
// a buffer can be several refreshes behind: it is brought up to date with every change since
// it was last written, while the commit tells the compositor only what changed since the last
// commit. Pure.
//
// Order: SetPicture when the window opens; Change at every refresh and ChangeAll when the
// window's size changes; Renew when a buffer is made; then for the buffer written, its Lacks
// and Written, and for the commit, Uncommitted and Committed.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "platform/graph/changed_area.h"
#include "platform/graph/picture.h"

class BufferDamage {
  public:
    static constexpr size_t MaxBuffers = 3;

    // What a buffer, or the commit, needs: everything (the bars around the picture included),
    // or the picture's pixels in these rectangles.
    struct Need {
        bool all = false;
        std::span<const PixelRect> rects;
        bool Empty() const { return !all && rects.empty(); }
    };

    // The picture's size; every buffer and the commit need everything.
    void SetPicture(int32_t width, int32_t height);

    // Picture pixels changed: every buffer lacks them, and the next commit shows them.
    void Change(std::span<const PixelRect> rects);
    // Every device pixel changes: the window has a new size.
    void ChangeAll();
    // Buffer `index` was made anew and holds nothing yet.
    void Renew(size_t index);

    Need Lacks(size_t index) const { return NeedOf(index); }
    // Whether buffer `index` lacks everything; cheaper than Lacks when its rectangles are not
    // wanted.
    bool LacksAll(size_t index) const { return index >= MaxBuffers || slots_[index].all; }
    void Written(size_t index) { Clear(index); }
    Need Uncommitted() const { return NeedOf(CommitSlot); }
    void Committed() { Clear(CommitSlot); }

  private:
    static constexpr size_t CommitSlot = MaxBuffers;
    // A slot's list is worked out when it is asked for: until then the refreshes' rectangles
    // wait, as many as the list holds, so that a buffer written before it is asked for (the
    // usual case) never costs its list.
    struct Slot {
        bool all = true;
        mutable ChangedArea area;  // merges what it cannot keep apart, so it stays bounded
        mutable std::vector<PixelRect> waiting;
    };
    static void Fold(const Slot& slot);

    Need NeedOf(size_t slot) const;
    void Clear(size_t slot);

    std::array<Slot, MaxBuffers + 1> slots_;
};
