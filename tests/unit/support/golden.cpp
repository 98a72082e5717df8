/*
 * Compares video memory byte for byte with a stored picture and explains a mismatch.
 * MatchesGoldenIn reads the reference through ReadPgm and checks the size before the pixels,
 * because the pixel loop indexes both images with one width. An unreadable reference, another size
 * and differing pixels each put their text into one stream, then share the ending that writes the
 * candidate. Only a comparison without differences returns early with success, and so writes
 * nothing.
 */
#include "tests/unit/support/golden.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::string GoldenPath(const std::string& dir, const std::string& name, const char* suffix) {
    return dir + "/" + name + suffix;
}

bool WritePgm(const std::string& path, const VideoView& view) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << view.width << " " << view.height << "\n255\n";
    // One write covers the whole image, which relies on the rows lying back to back without
    // padding.
    out.write(reinterpret_cast<const char*>(view.pixels),
              static_cast<std::streamsize>(view.width) * view.height);
    return static_cast<bool>(out);
}

bool ReadPgm(const std::string& path, int32_t& width, int32_t& height,
             std::vector<uint8_t>& pixels) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    // The header must be in the plain form WritePgm produces: a PGM comment line would make a
    // number fail to parse, and the file would count as unreadable.
    if (!(in >> magic >> width >> height >> maxval) || magic != "P5" || maxval != 255) {
        return false;
    }
    // Extraction stops before the single whitespace byte after 255. Left in place, it would be
    // read as the first pixel and shift all the others by one.
    in.get();
    pixels.resize(static_cast<size_t>(width) * height);
    in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    // A file with too few pixel bytes sets the stream's fail state and is rejected here.
    return static_cast<bool>(in);
}

}  // namespace

::testing::AssertionResult MatchesGolden(const std::string& name, const VideoView& view) {
    return MatchesGoldenIn(BALLS_GOLDEN_DIR, name, view);
}

::testing::AssertionResult MatchesGoldenIn(const std::string& dir, const std::string& name,
                                           const VideoView& view) {
    const std::string reference = GoldenPath(dir, name, ".pgm");
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> want;
    std::ostringstream problem;
    if (!ReadPgm(reference, width, height, want)) {
        problem << "cannot read " << reference;
    } else if (width != view.width || height != view.height) {
        problem << "size " << view.width << "x" << view.height << ", reference " << width << "x"
                << height;
    } else {
        int64_t differing = 0;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                const size_t k = static_cast<size_t>(y) * width + x;
                if (view.pixels[k] != want[k]) {
                    // Only the first difference in row order is described; later ones just add to
                    // the count.
                    if (differing == 0) {
                        problem << "first difference at (" << x << ", " << y << "): colour "
                                << int{view.pixels[k]} << ", reference " << int{want[k]};
                    }
                    ++differing;
                }
            }
        }
        if (differing == 0) {
            return ::testing::AssertionSuccess();
        }
        problem << "; " << differing << " pixels differ";
    }
    // Only ever the candidate: the reference changes by hand, never by a test run.
    const std::string actual = GoldenPath(dir, name, ".actual.pgm");
    if (!WritePgm(actual, view)) {
        return ::testing::AssertionFailure()
               << name << ": " << problem.str() << "; cannot write the candidate " << actual;
    }
    return ::testing::AssertionFailure() << name << ": " << problem.str() << "; candidate in "
                                         << actual << " (rename it by hand to accept it)";
}
