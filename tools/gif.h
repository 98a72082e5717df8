#pragma once
// The replay as an animation: a GIF that loops forever, one image per frame of the run, each
// shown for the same time. balls-trace opens its output before the first frame, calls Start
// once, AddFrame for every frame in order, then Finish.
//
// The colour table holds the mode's colours (padded with black to the power of two GIF needs:
// 16 for the program's screen). The first image is the whole screen; each later one is only
// the rectangle around the pixels that differ from the frame before (ChangedBox), drawn over
// what is shown, so a long run stays small. A frame that changes nothing is one pixel.
// Rows are compressed one at a time: the writer keeps one copy of the screen beside video
// memory, to tell what changed.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/graph/picture.h"
#include "platform/output/output_file.h"

struct GifFileType;

// False in a build without a GIF library: Start then always fails.
extern const bool GifAvailable;

// Loads the GIF library, once: the replay calls it before its first frame, so that a library
// that cannot be loaded fails at once. False with `error` set to the reason. Start loads it
// itself when that has not been done.
bool LoadGifWriter(std::string& error);

class GifWriter {
  public:
    GifWriter() = default;
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;
    ~GifWriter();

    // Writes the header, the colour table and the loop to `out` (opened, not yet committed),
    // which must stay open until Finish. width and height 1 to 65535; 2 to 16 colours.
    bool Start(OutputFile& out, uint32_t width, uint32_t height, std::span<const Rgb> palette,
               std::string& error);
    // `pixels`: width * height palette indices, row-major. `delay` in hundredths of a second.
    bool AddFrame(const uint8_t* pixels, uint16_t delay, std::string& error);
    // Ends the file. `out` is then left to the caller to commit, or to abandon on failure.
    bool Finish(std::string& error);

  private:
    bool Failed(std::string& error);

    GifFileType* gif_ = nullptr;
    OutputFile* out_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    std::vector<uint8_t> shown_;  // what the frames so far show
    std::vector<uint8_t> row_;    // one row handed to the encoder, which changes it
    bool first_ = true;
};

// The smallest rectangle holding every pixel where `before` and `after` (each width * height
// indices) differ; empty when none does.
PixelRect ChangedBox(const uint8_t* before, const uint8_t* after, int32_t width, int32_t height);
