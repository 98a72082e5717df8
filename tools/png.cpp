#include "tools/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

// libpng reports every failure through its error function, which must not return: it jumps
// back to the setjmp in Encode. Encode holds nothing that needs a destructor, so the jump
// skips none.

namespace {

struct Context {
    OutputFile* out;
    char error[128];  // libpng's own message, when it was the one that failed
};

extern "C" void OnError(png_structp png, png_const_charp message) {
    auto* context = static_cast<Context*>(png_get_error_ptr(png));
    std::strncpy(context->error, message, sizeof context->error - 1);
    png_longjmp(png, 1);
}

extern "C" void OnWarning(png_structp, png_const_charp) {}

extern "C" void OnWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* context = static_cast<Context*>(png_get_io_ptr(png));
    if (!context->out->Write(data, size)) {
        png_error(png, "write failed");
    }
}

extern "C" void OnFlush(png_structp) {}

int BitDepth(size_t colours) {
    return colours <= 2 ? 1 : (colours <= 4 ? 2 : 4);
}

// Packs one row of indices at `depth` bits each, the first pixel in the high bits.
void PackRow(const uint8_t* pixels, uint32_t width, int depth, uint8_t* row) {
    const int perByte = 8 / depth;
    for (uint32_t byte = 0; byte < (width + perByte - 1) / perByte; ++byte) {
        unsigned packed = 0;
        for (int k = 0; k < perByte; ++k) {
            const uint32_t x = byte * perByte + k;
            const unsigned index = x < width ? pixels[x] : 0;
            packed = (packed << depth) | index;
        }
        row[byte] = static_cast<uint8_t>(packed);
    }
}

bool Encode(png_structp png, png_infop info, const IndexedImage& image, png_colorp palette,
            uint8_t* row) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    const int depth = BitDepth(image.palette.size());
    png_set_IHDR(png, info, image.width, image.height, depth, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, static_cast<int>(image.palette.size()));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (uint32_t y = 0; y < image.height; ++y) {
        PackRow(image.pixels + size_t{y} * image.width, image.width, depth, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

const bool PngAvailable = true;

bool WritePng(OutputFile& out, const IndexedImage& image, std::string& error) {
    if (image.pixels == nullptr || image.width == 0 || image.height == 0 ||
        image.palette.size() < 2 || image.palette.size() > 16) {
        error = "no image to write";
        return false;
    }
    png_color palette[16];
    for (size_t c = 0; c < image.palette.size(); ++c) {
        palette[c] = {image.palette[c].r, image.palette[c].g, image.palette[c].b};
    }
    std::vector<uint8_t> row;
    try {
        row.resize((size_t{image.width} * BitDepth(image.palette.size()) + 7) / 8);
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }

    Context context{&out, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnError, OnWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    png_set_write_fn(png, &context, OnWrite, OnFlush);
    const bool written = Encode(png, info, image, palette, row.data());
    png_destroy_write_struct(&png, &info);
    if (!written) {
        // A failed write has the system's reason; anything else is libpng's own word.
        error = !out.Error().empty() ? out.Error()
                                     : (context.error[0] != 0 ? context.error : "cannot encode");
    }
    return written;
}
