// The screenshot writer of a build without a PNG library (the 32-bit replay): it writes
// nothing, and says so before the replay starts.
#include "tools/png.h"

const bool PngAvailable = false;

bool LoadPngWriter(std::string& error) {
    error = "this build of balls-trace writes no PNG files";
    return false;
}

bool WritePng(OutputFile&, const IndexedImage&, std::string& error) {
    error = "this build of balls-trace writes no PNG files";
    return false;
}
