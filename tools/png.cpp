#include "tools/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "platform/loader/library.h"

// libpng reports every failure through its error function, which must not return: it jumps
// back to the setjmp in Encode. Encode holds nothing that needs a destructor, so the jump
// skips none.
//
// libpng is loaded at the first image (BALLS_PNG_SONAME, the library the build found), not
// at the process's start: a replay that writes no image never pays for it.

namespace {

// The libpng functions the writer calls, found at the first image.
struct PngCalls {
    decltype(&png_create_write_struct) create_write_struct;
    decltype(&png_create_info_struct) create_info_struct;
    decltype(&png_destroy_write_struct) destroy_write_struct;
    decltype(&png_set_write_fn) set_write_fn;
    decltype(&png_get_error_ptr) get_error_ptr;
    decltype(&png_get_io_ptr) get_io_ptr;
    decltype(&png_error) error;
    decltype(&png_longjmp) longjmp;
    decltype(&png_set_longjmp_fn) set_longjmp_fn;
    decltype(&png_set_IHDR) set_IHDR;
    decltype(&png_set_PLTE) set_PLTE;
    decltype(&png_set_filter) set_filter;
    decltype(&png_write_info) write_info;
    decltype(&png_write_row) write_row;
    decltype(&png_write_end) write_end;
};
PngCalls png_calls;

}  // namespace

bool LoadPngWriter(std::string& error) {
    static bool loaded = false;
    if (loaded) {
        return true;
    }
    void* library = OpenLibrary(BALLS_PNG_SONAME, error);
    PngCalls& c = png_calls;
    loaded = library != nullptr &&
             FindFunction(library, "png_create_write_struct", c.create_write_struct, error) &&
             FindFunction(library, "png_create_info_struct", c.create_info_struct, error) &&
             FindFunction(library, "png_destroy_write_struct", c.destroy_write_struct, error) &&
             FindFunction(library, "png_set_write_fn", c.set_write_fn, error) &&
             FindFunction(library, "png_get_error_ptr", c.get_error_ptr, error) &&
             FindFunction(library, "png_get_io_ptr", c.get_io_ptr, error) &&
             FindFunction(library, "png_error", c.error, error) &&
             FindFunction(library, "png_longjmp", c.longjmp, error) &&
             FindFunction(library, "png_set_longjmp_fn", c.set_longjmp_fn, error) &&
             FindFunction(library, "png_set_IHDR", c.set_IHDR, error) &&
             FindFunction(library, "png_set_PLTE", c.set_PLTE, error) &&
             FindFunction(library, "png_set_filter", c.set_filter, error) &&
             FindFunction(library, "png_write_info", c.write_info, error) &&
             FindFunction(library, "png_write_row", c.write_row, error) &&
             FindFunction(library, "png_write_end", c.write_end, error);
    return loaded;
}

namespace {

struct Context {
    OutputFile* out;
    char error[128];  // libpng's own message, when it was the one that failed
};

extern "C" void OnError(png_structp png, png_const_charp message) {
    auto* context = static_cast<Context*>(png_calls.get_error_ptr(png));
    std::strncpy(context->error, message, sizeof context->error - 1);
    png_calls.longjmp(png, 1);
}

extern "C" void OnWarning(png_structp, png_const_charp) {}

extern "C" void OnWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* context = static_cast<Context*>(png_calls.get_io_ptr(png));
    if (!context->out->Write(data, size)) {
        png_calls.error(png, "write failed");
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
    const PngCalls& c = png_calls;
    // What png_jmpbuf does, through the loaded library.
    if (setjmp(*c.set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf))) != 0) {
        return false;
    }
    const int depth = BitDepth(image.palette.size());
    c.set_IHDR(png, info, image.width, image.height, depth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    c.set_PLTE(png, info, palette, static_cast<int>(image.palette.size()));
    c.set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    c.write_info(png, info);
    for (uint32_t y = 0; y < image.height; ++y) {
        PackRow(image.pixels + size_t{y} * image.width, image.width, depth, row);
        c.write_row(png, row);
    }
    c.write_end(png, nullptr);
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

    if (!LoadPngWriter(error)) {
        return false;
    }
    const PngCalls& c = png_calls;
    Context context{&out, {}};
    png_structp png = c.create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnError, OnWarning);
    png_infop info = png != nullptr ? c.create_info_struct(png) : nullptr;
    if (info == nullptr) {
        c.destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    c.set_write_fn(png, &context, OnWrite, OnFlush);
    const bool written = Encode(png, info, image, palette, row.data());
    c.destroy_write_struct(&png, &info);
    if (!written) {
        // A failed write has the system's reason; anything else is libpng's own word.
        error = !out.Error().empty() ? out.Error()
                                     : (context.error[0] != 0 ? context.error : "cannot encode");
    }
    return written;
}
