// The picture into the window: the areas that changed or were exposed, converted into the
// window's image and put, once the window is shown; everything after a new size.
#include <algorithm>

#include "platform/graph/merge_rects.h"
#include "platform/x11/client.h"

namespace {

// The image at the window's size; false when none can be had now (the next present tries
// again, for the whole).
bool ImageFits(XClient& x) {
    const int32_t width = x.geometry.width;
    const int32_t height = x.geometry.height;
    if (x.image.Made() && x.image.Width() == width && x.image.Height() == height) {
        return true;
    }
    x.whole = true;
    return x.image.Make(x.connection, x.extensions.shmOpcode, *x.layout, x.screen->root_depth,
                        width, height);
}

// The window's areas to paint: the whole of it, or what changed and what was exposed.
void CollectAreas(XClient& x, std::span<const PixelRect> changed, const Placement& place) {
    const PixelRect window{0, 0, x.geometry.width, x.geometry.height};
    x.areas.clear();
    if (x.whole) {
        x.merged.assign(1, window);
        return;
    }
    for (const PixelRect& r : changed) {
        x.areas.push_back(DeviceRect(r, place, window.width, window.height));
    }
    for (const PixelRect& r : x.exposed) {
        x.areas.push_back(Intersection(r, window));
    }
    MergeOverlaps(x.areas, x.merged);
}

}  // namespace

void Present(XClient& x, std::span<const PixelRect> changed) {
    const bool asked = x.whole || !changed.empty() || !x.exposed.empty();
    const bool tooLarge =
        x.geometry.width > x.largest.width || x.geometry.height > x.largest.height;
    // A window given back its largest size shows nothing at the size it was made.
    if (!asked || !x.shown || tooLarge || x.geometry.Empty() || !ImageFits(x)) {
        x.exposed.clear();
        return;
    }
    const Placement place =
        PlacePicture(x.geometry.width, x.geometry.height, x.view.width, x.view.height);
    CollectAreas(x, changed, place);
    uint32_t sequence = 0;
    for (const PixelRect& area : x.merged) {
        x.painter->Paint(x.view, place, area, x.image.Rows());
        sequence = x.image.Put(x.connection, x.window, x.gc, area);
    }
    if (x.whole) {
        x.whole = false;
        x.wholeSent = true;
        x.wholeSequence = sequence;
    }
    x.exposed.clear();
}
