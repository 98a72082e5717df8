/*
 * Encodes a run of palette-indexed screens as an endlessly looping GIF through giflib, whose
 * functions are looked up at run time and kept in one table shared by every writer. A writer is
 * started once, given its frames in order, then finished, and the encoded bytes flow through a
 * callback into the caller's output file. The writer remembers the picture a viewer has on screen,
 * so each later frame stores just the rectangle that changed. A step that fails returns false with
 * the reason in its error argument.
 */
#include "tools/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/loader/library.h"

// giflib is loaded at the first animation (BALLS_GIF_SONAME, the library the build found),
// not at the process's start: a replay that writes no animation never pays for it.

namespace {

// The giflib functions the writer calls, found at the first animation.
struct GifCalls {
    decltype(&EGifOpen) open;
    decltype(&EGifCloseFile) close_file;
    decltype(&GifErrorString) error_string;
    decltype(&GifMakeMapObject) make_map_object;
    decltype(&GifFreeMapObject) free_map_object;
    decltype(&EGifSetGifVersion) set_gif_version;
    decltype(&EGifPutScreenDesc) put_screen_desc;
    decltype(&EGifPutExtensionLeader) put_extension_leader;
    decltype(&EGifPutExtensionBlock) put_extension_block;
    decltype(&EGifPutExtensionTrailer) put_extension_trailer;
    decltype(&EGifGCBToExtension) gcb_to_extension;
    decltype(&EGifPutExtension) put_extension;
    decltype(&EGifPutImageDesc) put_image_desc;
    decltype(&EGifPutLine) put_line;
};
// The pointers start null and may be called only after LoadGifWriter has returned true.
GifCalls gif_calls;

}  // namespace

bool LoadGifWriter(std::string& error) {
    static bool loaded = false;
    if (loaded) {
        return true;
    }
    void* library = OpenLibrary(BALLS_GIF_SONAME, error);
    GifCalls& c = gif_calls;
    // The chain stops at the first function that cannot be found. Since `loaded` then stays false,
    // a later call tries again from the start instead of using a half-filled table.
    loaded = library != nullptr && FindFunction(library, "EGifOpen", c.open, error) &&
             FindFunction(library, "EGifCloseFile", c.close_file, error) &&
             FindFunction(library, "GifErrorString", c.error_string, error) &&
             FindFunction(library, "GifMakeMapObject", c.make_map_object, error) &&
             FindFunction(library, "GifFreeMapObject", c.free_map_object, error) &&
             FindFunction(library, "EGifSetGifVersion", c.set_gif_version, error) &&
             FindFunction(library, "EGifPutScreenDesc", c.put_screen_desc, error) &&
             FindFunction(library, "EGifPutExtensionLeader", c.put_extension_leader, error) &&
             FindFunction(library, "EGifPutExtensionBlock", c.put_extension_block, error) &&
             FindFunction(library, "EGifPutExtensionTrailer", c.put_extension_trailer, error) &&
             FindFunction(library, "EGifGCBToExtension", c.gcb_to_extension, error) &&
             FindFunction(library, "EGifPutExtension", c.put_extension, error) &&
             FindFunction(library, "EGifPutImageDesc", c.put_image_desc, error) &&
             FindFunction(library, "EGifPutLine", c.put_line, error);
    return loaded;
}

namespace {

// Loop forever: the application extension that every viewer reads for it.
constexpr char LoopName[] = "NETSCAPE2.0";
// Sub-block 1, then the loop count as two bytes, low byte first; a count of 0 means without end.
constexpr GifByteType LoopForever[] = {1, 0, 0};

// giflib hands back the OutputFile given at open as UserData. A return smaller than `size` is how
// it learns that the write failed.
extern "C" int OnGifWrite(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<OutputFile*>(gif->UserData);
    return out->Write(data, static_cast<size_t>(size)) ? size : 0;
}

// GIF colour tables hold a power of two entries, so the count is rounded up, from 2: 5 colours go
// 2, 4, 8 and give 8.
int TableSize(size_t colours) {
    int size = 2;
    while (static_cast<size_t>(size) < colours) {
        size *= 2;
    }
    return size;
}

// The first and one past the last column where two rows differ; first == end when none does.
void RowChange(const uint8_t* a, const uint8_t* b, int32_t width, int32_t& first, int32_t& end) {
    first = 0;
    while (first < width && a[first] == b[first]) {
        ++first;
    }
    end = width;
    while (end > first && a[end - 1] == b[end - 1]) {
        --end;
    }
}

}  // namespace

const bool GifAvailable = true;

// The smallest rectangle holding every difference, or a default one when the screens are equal.
// With row 3 differing in columns 2 to 4 and row 5 in column 7, left is 2, right 8, top 3 and
// bottom 6, which gives {2, 3, 6, 3}.
PixelRect ChangedBox(const uint8_t* before, const uint8_t* after, int32_t width, int32_t height) {
    const size_t stride = static_cast<size_t>(width);
    int32_t left = width;
    int32_t right = 0;
    int32_t top = -1;
    int32_t bottom = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* a = before + y * stride;
        const uint8_t* b = after + y * stride;
        // Equal rows must not reach the code below: RowChange would return the full width for both
        // ends and stretch the box to the right edge.
        if (std::memcmp(a, b, stride) == 0) {
            continue;
        }
        int32_t first = 0;
        int32_t end = 0;
        RowChange(a, b, width, first, end);
        left = std::min(left, first);
        right = std::max(right, end);
        top = top < 0 ? y : top;
        bottom = y + 1;
    }
    if (top < 0) {
        return {};
    }
    return {left, top, right - left, bottom - top};
}

// Covers a run given up before Finish. Closing can still write to the output file, so that file
// must outlive the writer.
GifWriter::~GifWriter() {
    if (gif_ != nullptr) {
        gif_calls.close_file(gif_, nullptr);
    }
}

// Always returns false, so that callers can fill in the error and return in one statement.
bool GifWriter::Failed(std::string& error) {
    // A failed write has the system's reason; anything else is giflib's own word.
    if (out_ != nullptr && !out_->Error().empty()) {
        error = out_->Error();
    } else {
        const char* reason = gif_ != nullptr ? gif_calls.error_string(gif_->Error) : nullptr;
        error = reason != nullptr ? reason : "cannot encode";
    }
    return false;
}

bool GifWriter::Start(OutputFile& out, uint32_t width, uint32_t height,
                      std::span<const Rgb> palette, std::string& error) {
    // GIF stores its sizes in 16 bits, and the palette must fit the 16 entries of `colours` below.
    if (width == 0 || height == 0 || width > 65535 || height > 65535 || palette.size() < 2 ||
        palette.size() > 16) {
        error = "no image to write";
        return false;
    }
    out_ = &out;
    width_ = width;
    height_ = height;
    shown_.assign(size_t{width} * height, 0);
    row_.resize(width);
    if (!LoadGifWriter(error)) {
        return false;
    }
    int code = 0;
    gif_ = gif_calls.open(&out, OnGifWrite, &code);
    if (gif_ == nullptr) {
        error = "out of memory";
        return false;
    }
    // Entries past the palette stay black; they fill the table up to its rounded size.
    GifColorType colours[16] = {};
    for (size_t c = 0; c < palette.size(); ++c) {
        colours[c] = {palette[c].r, palette[c].g, palette[c].b};
    }
    ColorMapObject* table = gif_calls.make_map_object(TableSize(palette.size()), colours);
    if (table == nullptr) {
        error = "out of memory";
        return false;
    }
    // Extensions belong to GIF89, and the version goes out with the screen descriptor, so it is
    // set before that.
    gif_calls.set_gif_version(gif_, true);
    const bool started =
        gif_calls.put_screen_desc(gif_, static_cast<int>(width), static_cast<int>(height), 8, 0,
                                  table) == GIF_OK &&
        gif_calls.put_extension_leader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
        gif_calls.put_extension_block(gif_, sizeof LoopName - 1, LoopName) == GIF_OK &&
        gif_calls.put_extension_block(gif_, sizeof LoopForever, LoopForever) == GIF_OK &&
        gif_calls.put_extension_trailer(gif_) == GIF_OK;
    // giflib keeps its own copy of the table, so this one is freed whether or not the start
    // succeeded.
    gif_calls.free_map_object(table);
    return started || Failed(error);
}

bool GifWriter::AddFrame(const uint8_t* pixels, uint16_t delay, std::string& error) {
    if (gif_ == nullptr) {
        error = "no animation started";
        return false;
    }
    const int32_t w = static_cast<int32_t>(width_);
    const int32_t h = static_cast<int32_t>(height_);
    // The first frame is written whole: `shown_` is only zeros then, and a comparison would leave
    // out pixels of colour 0.
    PixelRect box = first_ ? PixelRect{0, 0, w, h} : ChangedBox(shown_.data(), pixels, w, h);
    if (box.Empty()) {
        box = {0, 0, 1, 1};  // the frame still has its time on screen
    }
    first_ = false;
    // Leaving the previous picture in place is what lets a frame carry only its changed box. The
    // delay is in hundredths of a second.
    GraphicsControlBlock control{DISPOSE_DO_NOT, false, delay, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    const size_t size = gif_calls.gcb_to_extension(&control, extension);
    if (gif_calls.put_extension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(size), extension) !=
            GIF_OK ||
        gif_calls.put_image_desc(gif_, box.x, box.y, box.width, box.height, false, nullptr) !=
            GIF_OK) {
        return Failed(error);
    }
    for (int32_t y = box.y; y < box.y + box.height; ++y) {
        const size_t start = size_t(y) * width_ + size_t(box.x);
        // put_line takes a buffer it may modify, so it gets a copy of the row and not the caller's
        // pixels. `shown_` is updated over the same span, ready for the next comparison.
        std::memcpy(row_.data(), pixels + start, size_t(box.width));
        std::memcpy(shown_.data() + start, pixels + start, size_t(box.width));
        if (gif_calls.put_line(gif_, row_.data(), box.width) != GIF_OK) {
            return Failed(error);
        }
    }
    return true;
}

bool GifWriter::Finish(std::string& error) {
    if (gif_ == nullptr) {
        error = "no animation started";
        return false;
    }
    int code = 0;
    GifFileType* gif = gif_;
    // Cleared before closing, so that neither the destructor nor a later call touches the closed
    // handle. The error comes through `code` for the same reason.
    gif_ = nullptr;
    if (gif_calls.close_file(gif, &code) != GIF_OK) {
        error = gif_calls.error_string(code) != nullptr ? gif_calls.error_string(code)
                                                        : "cannot encode";
        return false;
    }
    // The trailer's own write is not checked by giflib: the file's record is.
    if (!out_->Error().empty()) {
        error = out_->Error();
        return false;
    }
    return true;
}
