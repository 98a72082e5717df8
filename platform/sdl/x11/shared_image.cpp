/*
 * Keeps a client-side X image the size of the window, paints the requested picture into it through
 * an SDL surface over the same pixels, and puts the painted rectangles to the window. Present
 * drives it all: it remakes the image on a size change, waits if the server may still be reading
 * the last shared put, paints, sends and flushes. Whether the segment is attached decides which
 * kind of put is used and who frees the pixels.
 */
#include "platform/sdl/x11/shared_image.h"

#include <cstdlib>

#include "platform/console/clock.h"

namespace {

// The window's image is written again without asking the server after this long.
constexpr int64_t ReuseNanos = 100 * NanosPerMilli;

// Pixels laid out by the visual's masks in 16 or 32 bits, as SDL's surfaces take them.
bool Showable(const XWindowAttributes& attributes) {
    const Visual* visual = attributes.visual;
    const int depth = attributes.depth;
    return visual != nullptr && (visual->c_class == TrueColor || visual->c_class == DirectColor) &&
           (depth == 15 || depth == 16 || depth == 24 || depth == 32);
}

// The SDL pixel format of `image`'s pixels; unknown when SDL has none for them.
Uint32 FormatOf(const XImage* image, const Visual* visual) {
    const int bits = image->bits_per_pixel;
    if ((bits != 16 && bits != 32) || image->byte_order != LSBFirst) {
        return SDL_PIXELFORMAT_UNKNOWN;
    }
    return SDL_MasksToPixelFormatEnum(bits, static_cast<Uint32>(visual->red_mask),
                                      static_cast<Uint32>(visual->green_mask),
                                      static_cast<Uint32>(visual->blue_mask), 0);
}

}  // namespace

SharedImagePresenter::SharedImagePresenter(SDL_Window* sdlWindow, Display* display, Window xWindow)
    : sdlWindow_(sdlWindow), display_(display), window_(xWindow) {}

SharedImagePresenter::~SharedImagePresenter() {
    FreeImage();
    if (gc_ != nullptr) {
        XFreeGC(display_, gc_);
    }
}

// The surface only borrows the image's pixels, so it goes before them. Works on a half-made image
// too, which lets the failure paths of the Make methods call it.
void SharedImagePresenter::FreeImage() {
    if (surface_ != nullptr) {
        SDL_FreeSurface(surface_);
        surface_ = nullptr;
    }
    if (image_ != nullptr) {
        if (segment_.Attached()) {
            segment_.Detach();
            image_->data = nullptr;  // not the image's to free
        }
        XDestroyImage(image_);
        image_ = nullptr;
    }
    // No request serial is below 0, so the next image never waits for a put of this one.
    lastPut_ = 0;
}

bool SharedImagePresenter::MakeImage(int width, int height) {
    FreeImage();
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, window_, &attributes) == 0 || !Showable(attributes)) {
        return false;
    }
    // The graphics context does not depend on the image's size: it is made once and outlives every
    // resize.
    if (gc_ == nullptr) {
        gc_ = XCreateGC(display_, window_, 0, nullptr);
    }
    const auto depth = static_cast<unsigned>(attributes.depth);
    // Whichever of the two succeeds leaves image_ set with its pixels in place; a failed shared
    // attempt leaves it null for the local one.
    if (!MakeSharedImage(attributes.visual, depth, width, height) &&
        !MakeLocalImage(attributes.visual, depth, width, height)) {
        return false;
    }
    const Uint32 format = FormatOf(image_, attributes.visual);
    if (format != SDL_PIXELFORMAT_UNKNOWN) {
        surface_ = SDL_CreateRGBSurfaceWithFormatFrom(
            image_->data, width, height, image_->bits_per_pixel, image_->bytes_per_line, format);
    }
    // Reached both when SDL has no format for the pixels and when it could not make the surface.
    if (surface_ == nullptr) {
        FreeImage();
        return false;
    }
    return true;
}

bool SharedImagePresenter::MakeSharedImage(Visual* visual, unsigned depth, int width, int height) {
    // Asked by name first: the extension library complains on standard error about a missing
    // extension.
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (!XQueryExtension(display_, "MIT-SHM", &opcode, &event, &error)) {
        return false;
    }
    // Created without pixels, since the segment's size follows from the line length the library
    // works out: 640x480 at 32 bits gives 2560 bytes a line, 1228800 in all.
    image_ = XShmCreateImage(display_, visual, depth, ZPixmap, nullptr, segment_.Info(),
                             static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image_ == nullptr) {
        return false;
    }
    if (!segment_.Attach(display_, static_cast<size_t>(image_->bytes_per_line) * height)) {
        XDestroyImage(image_);
        image_ = nullptr;
        return false;
    }
    image_->data = segment_.Address();
    return true;
}

// The image sent through the connection instead.
bool SharedImagePresenter::MakeLocalImage(Visual* visual, unsigned depth, int width, int height) {
    // Lines are padded to 32 bits and the 0 has the library compute their length: 101 pixels of 16
    // bits take 202 bytes, padded to 204.
    image_ = XCreateImage(display_, visual, depth, ZPixmap, 0, nullptr,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image_ == nullptr) {
        return false;
    }
    // From malloc because XDestroyImage releases the pixels with free.
    image_->data =
        static_cast<char*>(std::malloc(static_cast<size_t>(image_->bytes_per_line) * height));
    if (image_->data == nullptr) {
        FreeImage();
        return false;
    }
    return true;
}

// Waits only when all three hold: with last put 500, server known to be at 498 and 20 ms gone, it
// syncs; from 100 ms on it does not. A put through the connection needs no wait, as its pixels are
// copied when it is sent.
void SharedImagePresenter::WaitForLastPut(int64_t now) {
    if (segment_.Attached() && LastKnownRequestProcessed(display_) < lastPut_ &&
        now - lastPutTime_ < ReuseNanos) {
        XSync(display_, False);  // the server has read it once it answers
    }
}

bool SharedImagePresenter::Present(const PresentRequest& request) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(sdlWindow_, &width, &height);
    if (width <= 0 || height <= 0) {
        return false;
    }
    PresentRequest asked = request;
    if (image_ == nullptr || image_->width != width || image_->height != height) {
        if (!MakeImage(width, height)) {
            return false;
        }
        // A new image holds nothing of the earlier picture, so changed rectangles alone would
        // leave the rest unpainted.
        asked.whole = true;
    }
    const int64_t now = MonotonicNanos();
    WaitForLastPut(now);
    for (const SDL_Rect& r : painter_.Paint(surface_, asked)) {
        const auto w = static_cast<unsigned>(r.w);
        const auto h = static_cast<unsigned>(r.h);
        if (segment_.Attached()) {
            // Read before the put, this is the serial the put will get; after the loop it is that
            // of the last rectangle.
            lastPut_ = NextRequest(display_);
            XShmPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, w, h, False);
        } else {
            XPutImage(display_, window_, gc_, image_, r.x, r.y, r.x, r.y, w, h);
        }
    }
    lastPutTime_ = now;
    XFlush(display_);
    return true;
}
