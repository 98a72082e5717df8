// What each Wayland buffer lacks and what a commit damages, as buffers are written in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/wayland/buffer_damage.h"
#include "tests/unit/support/rects.h"

namespace {

// Checks pixel by pixel, so a rectangle counts as held even when several of the listed ones cover
// it only together. An empty rectangle is always held.
bool Holds(const BufferDamage::Need& need, const PixelRect& r) {
    if (need.all) {
        return true;
    }
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
        for (int32_t x = r.x; x < r.x + r.width; ++x) {
            if (!Covered(need.rects, x, y)) {
                return false;
            }
        }
    }
    return true;
}

TEST(BufferDamage, ANewBufferAndTheFirstCommitNeedEverything) {
    BufferDamage damage;
    damage.SetPicture(640, 480);
    EXPECT_TRUE(damage.Lacks(0).all);
    EXPECT_TRUE(damage.Uncommitted().all);
    // Written brings just buffer 0 up to date and Committed settles just the pending damage, so
    // buffer 1 still lacks everything afterwards.
    damage.Written(0);
    damage.Committed();
    EXPECT_TRUE(damage.Lacks(0).Empty());
    EXPECT_TRUE(damage.Lacks(1).all);
    EXPECT_TRUE(damage.Uncommitted().Empty());

    damage.Change(std::vector<PixelRect>{{10, 10, 5, 5}});
    // Renewing outweighs the small change recorded just before: the buffer lacks the whole
    // picture, not only that rectangle.
    damage.Renew(0);  // made again, at another size
    EXPECT_TRUE(damage.Lacks(0).all);
    damage.Written(0);
    damage.ChangeAll();
    EXPECT_TRUE(damage.Lacks(0).all);
    EXPECT_TRUE(damage.Uncommitted().all);
}

// Two buffers in turn: a buffer catches up with every frame it missed, while each commit
// damages only its own frame's changes.
TEST(BufferDamage, ABufferThatWasBehindCatchesUpAndACommitDamagesItsOwnFrame) {
    BufferDamage damage;
    damage.SetPicture(640, 480);
    // The three rectangles lie apart, so finding one of them covered cannot be the work of
    // another.
    const PixelRect frames[] = {{0, 0, 10, 10}, {100, 100, 20, 20}, {300, 200, 8, 8}};
    // Both buffers are filled first; one never written would lack everything and stop the loop at
    // its ASSERT_FALSE.
    damage.Written(0);
    damage.Written(1);
    damage.Committed();
    for (size_t frame = 0; frame < 3; ++frame) {
        // The order is 0, 1, 0. At frame 2, buffer 0 was last written at frame 0, so it lacks
        // frames 1 and 2 but no longer frame 0.
        const size_t buffer = frame % 2;
        damage.Change({&frames[frame], 1});
        const BufferDamage::Need lacks = damage.Lacks(buffer);
        ASSERT_FALSE(lacks.all);
        EXPECT_TRUE(Holds(lacks, frames[frame]));
        if (frame >= 1) {
            // Missed the previous frame, which the other buffer showed.
            EXPECT_TRUE(Holds(lacks, frames[frame - 1])) << frame;
        }
        if (frame == 2) {
            EXPECT_FALSE(Covered(lacks.rects, 0, 0)) << "frame 0 was written into it";
        }
        damage.Written(buffer);
        // Read between Written and Committed: writing a buffer leaves the pending damage alone,
        // and only the commit empties it. Without that commit the next frame would find two
        // rectangles here.
        const BufferDamage::Need changed = damage.Uncommitted();
        ASSERT_EQ(changed.rects.size(), 1u);
        EXPECT_EQ(changed.rects[0], frames[frame]);
        damage.Committed();
    }
}

TEST(BufferDamage, AFrameThatCouldNotBeShownGoesWithTheNextCommit) {
    BufferDamage damage;
    damage.SetPicture(640, 480);
    damage.Written(0);
    damage.Committed();
    const PixelRect held{5, 5, 3, 3};
    const PixelRect next{400, 300, 3, 3};
    damage.Change({&held, 1});  // every buffer held: nothing written, nothing committed
    damage.Change({&next, 1});
    // Changes add up until a commit, so the second one must not replace the first, either in the
    // pending damage or in what buffer 0 lacks.
    EXPECT_TRUE(Holds(damage.Uncommitted(), held));
    EXPECT_TRUE(Holds(damage.Uncommitted(), next));
    EXPECT_TRUE(Holds(damage.Lacks(0), held));
}

TEST(BufferDamage, ABufferFarBehindKeepsABoundedListThatHoldsEveryChange) {
    BufferDamage damage;
    damage.SetPicture(640, 480);
    // Buffer 2 is complete at this point and is not written again, while the loop writes only
    // buffer 0, so it falls 500 changes behind.
    damage.Written(2);
    std::vector<PixelRect> all;
    for (int32_t k = 0; k < 500; ++k) {
        // The remainders keep each rectangle inside the picture: x + width is at most 629 + 9 =
        // 638, and y + height at most 469 + 7 = 476.
        const PixelRect r{(k * 53) % 630, (k * 31) % 470, 1 + k % 9, 1 + k % 7};
        all.push_back(r);
        damage.Change({&r, 1});
        damage.Written(0);
    }
    const BufferDamage::Need lacks = damage.Lacks(2);
    ASSERT_FALSE(lacks.all);
    // The list may cover more than was changed in order to stay this short, but it may not drop a
    // changed pixel, which the loop below checks for all 500 rectangles.
    EXPECT_LE(lacks.rects.size(), ChangedArea::MaxRects);
    for (const PixelRect& r : all) {
        ASSERT_TRUE(Holds(lacks, r)) << r.x << ", " << r.y;
    }
}

// At a refresh the buffer just written and the commit start empty and end alike, however many
// rectangles the list had to merge; a buffer a refresh behind keeps what it lacked before.
TEST(BufferDamage, ARefreshGivesEveryEmptySlotOneListAndKeepsWhatOthersLacked) {
    BufferDamage damage;
    damage.SetPicture(640, 480);
    const PixelRect before{600, 400, 6, 6};
    damage.Written(0);
    damage.Written(1);
    damage.Committed();
    damage.Change({&before, 1});
    damage.Written(0);
    damage.Committed();
    std::vector<PixelRect> rects;
    for (int32_t k = 0; k < 2 * static_cast<int32_t>(ChangedArea::MaxRects); ++k) {
        rects.push_back({(k * 37) % 560, (k * 23) % 380, 3 + k % 5, 2 + k % 4});
    }
    damage.Change(rects);
    ChangedArea alone;
    alone.SetBounds(640, 480);
    for (const PixelRect& r : rects) {
        alone.Add(r);
    }
    const auto same = [&](const BufferDamage::Need& need) {
        return !need.all && std::equal(need.rects.begin(), need.rects.end(), alone.Rects().begin(),
                                       alone.Rects().end());
    };
    EXPECT_TRUE(same(damage.Lacks(0)));
    EXPECT_TRUE(same(damage.Uncommitted()));
    EXPECT_TRUE(damage.Lacks(2).all);
    const BufferDamage::Need behind = damage.Lacks(1);
    EXPECT_TRUE(Holds(behind, before));
    for (const PixelRect& r : rects) {
        ASSERT_TRUE(Holds(behind, r)) << r.x << ", " << r.y;
    }
}

}  // namespace
