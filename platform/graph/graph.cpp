/*
 * Runs one graphics screen whose whole state sits in a single file-wide Kernel. InitGraph finds a
 * mode in the driver file and OpenGraphMode takes one directly; both hand it to Open, which sets
 * up video memory, the changed area and the display. Drawing calls then write palette indices into
 * video memory and record the area touched, and RefreshScreen passes that record to the display
 * and empties it. CloseGraph refreshes a last time before it lets go of the display and the
 * memory. Outcomes are left in the kernel's result until GraphResult takes them.
 */
#include "platform/graph/graph.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/graph/changed_area.h"
#include "platform/graph/display.h"
#include "platform/graph/driver_file.h"
#include "platform/graph/driver_load.h"
#include "platform/graph/raster.h"

namespace {

struct Kernel {
    bool open = false;
    // Implies open. An open screen without it still answers sizes and colours, but has no pixels
    // to draw on.
    bool drawing = false;  // video memory is kept
    // Release leaves the last mode here, so readers must test open first.
    VideoMode mode;
    std::vector<uint8_t> video;  // mode.width * mode.height palette indices
    uint8_t color = 0;
    int16_t result = GraphOk;
    ChangedArea changed;  // what the display has not shown yet
};
Kernel kernel;

// The canvas points into the vector's storage, so make a new one for each drawing call: Open and
// Release replace that storage.
Canvas VideoCanvas() {
    return {kernel.video.data(), kernel.mode.width, kernel.mode.height};
}

// Drawing calls need an open screen. True when one is open; otherwise leaves
// GraphNotInstalled for GraphResult.
bool RequireScreen() {
    if (!kernel.open) {
        kernel.result = GraphNotInstalled;
    }
    return kernel.open;
}

void Release() {
    kernel.open = false;
    kernel.drawing = false;
    // Swapping with an empty vector gives the storage back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(kernel.video);
}

// Switches to `mode`: video memory cleared to 0, the display opened on it, drawing defaults.
int16_t Open(const VideoMode& mode, VideoMemory memory) {
    kernel.mode = mode;
    try {
        if (memory == VideoMemory::Kept) {
            // One byte per pixel: the largest valid mode, 4096 x 4096, takes 16,777,216 bytes.
            kernel.video.assign(static_cast<size_t>(mode.width) * mode.height, 0);
        }
    } catch (const std::bad_alloc&) {
        Release();
        return GraphNoDriverMemory;
    }
    // Both flags must be set before DisplayOpen, because GetVideoMemory returns an empty view
    // while open is false and null pixels while drawing is false. The whole picture is marked
    // changed so that the first refresh sends all of it.
    kernel.open = true;
    kernel.changed.SetBounds(mode.width, mode.height);
    kernel.changed.AddAll();
    kernel.drawing = memory == VideoMemory::Kept;
    switch (DisplayOpen(GetVideoMemory())) {
        case DisplayOpenResult::Opened:
            break;
        case DisplayOpenResult::Gone:
            Release();
            return GraphNotDetected;
        case DisplayOpenResult::Denied:
            Release();
            return GraphIoError;
        case DisplayOpenResult::NoMemory:
            Release();
            return GraphNoDriverMemory;
        case DisplayOpenResult::CannotShow:
            Release();
            return GraphError;
    }
    // The highest palette index: 15 in a 16-colour mode.
    kernel.color = static_cast<uint8_t>(mode.colors - 1);
    return GraphOk;
}

// An empty path stays relative to the current directory, and a slash is added only where one is
// lacking: "data" and "data/" both give "data/EGAVGA.DRV".
std::string DriverPath(std::string_view path) {
    std::string full(path);
    if (!full.empty() && full.back() != '/') {
        full.push_back('/');
    }
    full.append(DriverFileName);
    return full;
}

// The mode (adapter, number) from the driver file in `path`, or the code that says why not.
int16_t LoadMode(std::string_view path, int adapter, int number, VideoMode& mode) {
    const DriverLoadResult loaded = LoadDriverFile(DriverPath(path));
    if (loaded.status == DriverLoadStatus::NotFound) {
        return GraphDriverNotFound;
    }
    if (loaded.status != DriverLoadStatus::Ok) {
        return GraphInvalidDriver;
    }
    const std::optional<DriverFile> file = ParseDriverFile(loaded.bytes);
    if (!file) {
        return GraphInvalidDriver;
    }
    // Must come before the casts to uint8_t: adapter 259 would otherwise wrap to 3 and could match
    // a record. The file is judged first, so a faulty file is reported ahead of a bad mode number.
    if (adapter < 0 || adapter > 255 || number < 0 || number > 255) {
        return GraphInvalidMode;
    }
    const VideoMode* found =
        FindMode(*file, static_cast<uint8_t>(adapter), static_cast<uint8_t>(number));
    if (found == nullptr) {
        return GraphInvalidMode;
    }
    // Copied out because the parsed file is destroyed on return.
    mode = *found;
    return GraphOk;
}

}  // namespace

void InitGraph(int16_t& driver, int16_t& mode, std::string_view path) {
    if (kernel.open) {
        CloseGraph();
    }
    // Works on copies, so the caller's driver and mode change only once the screen is open.
    int adapter = driver;
    int number = mode;
    if (driver == Detect) {
        if (!DisplayDetect()) {
            kernel.result = GraphNotDetected;
            return;
        }
        adapter = AdapterVga;
        number = VgaDefaultMode;
    }
    VideoMode chosen;
    if (const int16_t code = LoadMode(path, adapter, number, chosen); code != GraphOk) {
        DisplayClose();  // detection may have started the display's services
        kernel.result = code;
        return;
    }
    kernel.result = Open(chosen, VideoMemory::Kept);
    if (kernel.result == GraphOk) {
        driver = chosen.adapter;
        mode = chosen.number;
    }
}

void OpenGraphMode(const VideoMode& mode, VideoMemory memory) {
    if (kernel.open) {
        CloseGraph();
    }
    // An earlier screen is already closed by now, even if this mode is refused. The check also
    // guarantees at least 2 colours, which SetColor's division relies on.
    kernel.result = IsValidMode(mode) ? Open(mode, memory) : int16_t{GraphInvalidMode};
}

int16_t GraphResult() {
    // Reading clears the code, so a second call in a row returns GraphOk.
    return std::exchange(kernel.result, GraphOk);
}

std::string GraphErrorMsg(int16_t code) {
    const std::string file(DriverFileName);
    // The kernel loads no fonts, so no font file has a name.
    const std::string font;
    switch (code) {
        case GraphOk:
            return "No error";
        case GraphNotInstalled:
            return "Graphics not installed";
        case GraphNotDetected:
            return "Graphics hardware not detected";
        case GraphDriverNotFound:
            return "Device driver file not found (" + file + ")";
        case GraphInvalidDriver:
            return "Invalid device driver file (" + file + ")";
        case GraphNoDriverMemory:
            return "Not enough memory to load driver";
        case GraphNoScanMemory:
            return "Out of memory in scan fill";
        case GraphNoFloodMemory:
            return "Out of memory in flood fill";
        case GraphFontNotFound:
            return "Font file not found (" + font + ")";
        case GraphNoFontMemory:
            return "Not enough memory to load font";
        case GraphInvalidMode:
            return "Invalid graphics mode for selected driver";
        case GraphError:
            return "Graphics error";
        case GraphIoError:
            return "Graphics I/O error";
        case GraphInvalidFont:
            return "Invalid font file (" + font + ")";
        case GraphInvalidFontNumber:
            return "Invalid font number";
        case GraphInvalidVersion:
            return "Invalid version";
        // Codes without a text keep their number: -15 gives "Graphics error (-15)".
        default:
            return "Graphics error (" + std::to_string(code) + ")";
    }
}

int16_t GetMaxX() {
    // A valid width is at most 4096, so the result is at most 4095 and fits int16_t.
    return kernel.open ? static_cast<int16_t>(kernel.mode.width - 1) : 0;
}

int16_t GetMaxY() {
    return kernel.open ? static_cast<int16_t>(kernel.mode.height - 1) : 0;
}

uint16_t GetMaxColor() {
    return kernel.open ? static_cast<uint16_t>(kernel.mode.colors - 1) : 0;
}

void SetColor(uint16_t c) {
    if (RequireScreen()) {
        // A ball's colour is always in range: the division only for those past the palette.
        const uint16_t colors = kernel.mode.colors;
        // With 16 colours, 15 stays 15 and 17 becomes 1.
        kernel.color = static_cast<uint8_t>(c < colors ? c : c % colors);
    }
}

void Circle(int16_t x, int16_t y, uint16_t r) {
    if (!RequireScreen() || !kernel.drawing) {
        return;
    }
    // Scales the vertical radius by the aspect figure, rounding down: r = 100 at 4167 gives 41.
    // The product needs unsigned 32 bits: 65535 * 40000 is 2,621,400,000, past int32_t. The
    // largest ry, 262140, is still within the rasteriser's 2^18 limit.
    const auto ry = static_cast<int32_t>(static_cast<uint32_t>(r) * kernel.mode.aspect / 10000);
    Canvas canvas = VideoCanvas();
    RasterEllipse(canvas, x, y, r, ry, kernel.color);
    // Takes the same ry as the raster call, so that the recorded area matches the pixels written.
    kernel.changed.AddOutline(x, y, r, ry);
}

void Rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    if (!RequireScreen() || !kernel.drawing) {
        return;
    }
    Canvas canvas = VideoCanvas();
    // Corners may come in any order or lie off the screen: the line code swaps ends and clips.
    RasterRectangle(canvas, x1, y1, x2, y2, kernel.color);
    kernel.changed.AddRectangleOutline(x1, y1, x2, y2);
}

void CloseGraph() {
    if (!RequireScreen()) {
        return;
    }
    // The order matters: refreshing needs the screen still open, and the display was given a view
    // of video memory, so it closes before that memory is freed.
    RefreshScreen();
    DisplayClose();
    Release();
}

void RefreshScreen() {
    if (!kernel.open) {
        return;
    }
    DisplayRefresh(kernel.changed.Rects());
    // Emptied only after the display has had the rectangles; done earlier, those changes would not
    // be shown.
    kernel.changed.Clear();
}

VideoView GetVideoMemory() {
    if (!kernel.open) {
        return {};
    }
    // Both pointers lead into the kernel itself: Release frees the pixels, and the next Open
    // overwrites the palette in place.
    return {kernel.drawing ? kernel.video.data() : nullptr, kernel.mode.width, kernel.mode.height,
            &kernel.mode.palette};
}
