#pragma once
// The graphics kernel: one indexed framebuffer (video memory) and the calls the program draws
// with. The program calls InitGraph once, then GraphResult; on success it draws, and ends with
// CloseGraph. Every drawing call writes video memory only; the display (display.h) shows it
// when the program pauses (RefreshScreen).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ball/screen.h"
#include "platform/graph/picture.h"
#include "platform/graph/video_mode.h"

// Driver value that asks InitGraph to detect the adapter.
constexpr int16_t Detect = 0;

// Result codes left for GraphResult. Negative: the kernel's own; positive: the display's.
enum GraphCode : int16_t {
    GraphOk = 0,
    GraphNotInstalled = -1,
    GraphNotDetected = -2,
    GraphDriverNotFound = -3,
    GraphInvalidDriver = -4,
    GraphNoDriverMemory = -5,
    GraphNoScanMemory = -6,
    GraphNoFloodMemory = -7,
    GraphFontNotFound = -8,
    GraphNoFontMemory = -9,
    GraphInvalidMode = -10,
    GraphError = -11,
    GraphIoError = -12,
    GraphInvalidFont = -13,
    GraphInvalidFontNumber = -14,
    GraphInvalidVersion = -18,
};

// The driver file for EGA and VGA adapters, looked up in `path` (the current directory when
// empty).
constexpr std::string_view DriverFileName = "EGAVGA.DRV";

// With driver = Detect: detects the adapter, loads its driver file from `path`, takes the
// adapter's default mode from it, opens the display, clears video memory to 0 and sets the
// drawing defaults (current colour GetMaxColor). Fills driver and mode; leaves the result for
// GraphResult. On failure nothing stays open.
// Any other driver is an adapter id and `mode` a mode number to find in the same file. An open
// screen is closed first. The results: GraphNotDetected, GraphDriverNotFound (missing or
// unreadable file), GraphInvalidDriver (any other fault of the file), GraphInvalidMode (no
// such mode in a valid file), GraphNoDriverMemory (no memory for video memory), GraphError
// (the display cannot open), GraphIoError (the display is there but may not be used: no
// permission, or another program holds it); driver and mode are left as they were then.
void InitGraph(int16_t& driver, int16_t& mode, std::string_view path);

// The code left by the last graphics operation that set one; resets it to GraphOk. InitGraph
// and OpenGraphMode always set it; the drawing calls and CloseGraph set GraphNotInstalled when
// no screen is open and leave it alone otherwise.
int16_t GraphResult();

std::string GraphErrorMsg(int16_t code);

// GetMaxX, GetMaxY and GetMaxColor answer 0 when no screen is open.
uint16_t GetMaxColor();

// SetColor (screen.h) takes a colour past GetMaxColor modulo the number of colours, so video
// memory only ever holds indices of the mode's palette.

// Four lines, in this order: top, right, bottom, left (RasterRectangle).
void Rectangle(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Shows video memory one last time, closes the display and releases video memory.
void CloseGraph();

// Shows video memory on the display now: the kernel hands it what drawing changed since the
// last refresh. The console's Delay calls it as every pause begins, so that the screen shows
// video memory while the program waits. Does nothing when no screen is open.
void RefreshScreen();

// Whether an open screen has video memory. Without it (for a replay that reads no pixel) the
// mode, the current colour and every result code are as with it, but the drawing calls draw
// nothing and GetVideoMemory has no pixels.
enum class VideoMemory { Kept, None };

// For the headless replay tool and tests: opens `mode` (a valid one) as InitGraph would after
// detection and loading, without a driver file. The display is opened like InitGraph does.
// A mode that IsValidMode refuses leaves GraphInvalidMode and opens nothing.
void OpenGraphMode(const VideoMode& mode, VideoMemory memory = VideoMemory::Kept);

// What the display shows and tests read. Valid until CloseGraph.
VideoView GetVideoMemory();
