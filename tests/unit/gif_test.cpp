// The animation writer, read back with giflib's own decoder: every frame shows exactly the
// pixels it was given, only the changed rectangle is stored, and the file loops with the
// delays asked for.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/graph/standard_mode.h"
#include "tests/unit/support/scratch_dir.h"
#include "tools/gif.h"

namespace {

using Frame = std::vector<uint8_t>;

// Writes small animations with GifWriter, reads them back through giflib and compares the result
// with the frames that went in. Write makes the file and Decode turns it into this structure,
// which keeps the full picture after each image as well as the rectangle that was really stored.
// That shows both that a viewer sees the right pixels and that no more than the changed area is in
// the file. The remaining tests cover ChangedBox by itself, a device that is full, and sizes and
// palettes that are refused.
struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<Rgb> table;
    bool loops = false;
    std::vector<Frame> frames;  // as a viewer shows them: each image drawn over the last
    std::vector<PixelRect> stored;
    std::vector<int> delays;
};

Decoded Decode(const std::string& path) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    Decoded d;
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << "giflib cannot read " << path;
        // Returns the empty structure, so the comparisons in the calling test fail as well instead
        // of reading a missing image.
        return d;
    }
    d.width = gif->SWidth;
    d.height = gif->SHeight;
    // The global colour table is optional in a GIF; without one the table simply stays empty.
    for (int c = 0; gif->SColorMap != nullptr && c < gif->SColorMap->ColorCount; ++c) {
        const GifColorType& colour = gif->SColorMap->Colors[c];
        d.table.push_back({colour.Red, colour.Green, colour.Blue});
    }
    // The canvas lives across the loop. Each image overwrites only its own rectangle, and the rest
    // still shows the earlier images.
    Frame shown(size_t(d.width) * size_t(d.height), 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& at = image.ImageDesc;
        for (int k = 0; k < image.ExtensionBlockCount; ++k) {
            const ExtensionBlock& block = image.ExtensionBlocks[k];
            // Once the looping extension has been seen, later blocks cannot reset the flag. Its
            // identifier is exactly 11 bytes and is not compared as a terminated string.
            d.loops =
                d.loops || (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0);
        }
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        // Painting over the last picture is right only if each image stays in place and has no
        // transparent pixels, so both are checked here.
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
        EXPECT_FALSE(at.Interlace);
        for (int y = 0; y < at.Height; ++y) {
            for (int x = 0; x < at.Width; ++x) {
                shown[size_t(at.Top + y) * size_t(d.width) + size_t(at.Left + x)] =
                    image.RasterBits[size_t(y) * size_t(at.Width) + size_t(x)];
            }
        }
        d.frames.push_back(shown);
        d.stored.push_back({at.Left, at.Top, at.Width, at.Height});
        d.delays.push_back(control.DelayTime);
    }
    DGifCloseFile(gif, &code);
    return d;
}

// Writes `frames` (each width * height) with `delay` each; the file's name.
std::string Write(const ScratchDir& dir, int width, int height, std::span<const Rgb> palette,
                  const std::vector<Frame>& frames, uint16_t delay) {
    const std::string path = dir.File("run.gif");
    OutputFile out;
    GifWriter gif;
    std::string error;
    // The calls have a fixed order: open the file, start the animation, add the frames, finish it
    // and only then commit.
    EXPECT_TRUE(out.Open(path)) << out.Error();
    EXPECT_TRUE(gif.Start(out, width, height, palette, error)) << error;
    for (const Frame& frame : frames) {
        EXPECT_TRUE(gif.AddFrame(frame.data(), delay, error)) << error;
    }
    EXPECT_TRUE(gif.Finish(error)) << error;
    EXPECT_TRUE(out.Commit()) << out.Error();
    return path;
}

TEST(ChangedBox, HoldsEveryDifferenceAndNoMore) {
    constexpr int W = 7;
    constexpr int H = 5;
    const Frame before(W * H, 3);
    struct Case {
        std::vector<std::pair<int, int>> changed;
        PixelRect want;
    };
    const Case cases[] = {
        {{}, {}},
        {{{0, 0}}, {0, 0, 1, 1}},
        {{{6, 4}}, {6, 4, 1, 1}},
        {{{2, 1}, {5, 3}}, {2, 1, 4, 3}},
        {{{5, 0}, {1, 4}}, {1, 0, 5, 5}},
        {{{0, 2}, {6, 2}}, {0, 2, 7, 1}},
    };
    for (const Case& c : cases) {
        Frame after = before;
        // The rows {2, 1} and {5, 3} span columns 2 to 5 and rows 1 to 3, so the box is 4 wide and
        // 3 high at (2, 1). With no change the box is empty.
        for (const auto& [x, y] : c.changed) {
            after[y * W + x] = 9;
        }
        EXPECT_EQ(ChangedBox(before.data(), after.data(), W, H), c.want) << c.changed.size();
    }
}

TEST(GifWriter, FramesReadBackAsGiven) {
    constexpr int W = 40;
    constexpr int H = 30;
    std::vector<Frame> frames(1, Frame(W * H, 0));
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            frames[0][y * W + x] = static_cast<uint8_t>((x * 7 + y * 3) % 16);
        }
    }
    frames.push_back(frames.back());  // nothing changes
    frames.push_back(frames.back());
    // The second changed pixel is far from this one, so the box has to stretch over both, from (9,
    // 5) to (30, 20).
    frames.back()[5 * W + 9] = 15;  // one pixel
    frames.back()[20 * W + 30] = 1;
    frames.push_back(frames.back());
    frames.back()[0] = 14;  // the corners
    frames.back()[W * H - 1] = 13;

    ScratchDir dir;
    const Decoded d = Decode(Write(dir, W, H, StandardPalette, frames, 58));
    EXPECT_EQ(d.width, W);
    EXPECT_EQ(d.height, H);
    EXPECT_EQ(d.table, std::vector<Rgb>(StandardPalette.begin(), StandardPalette.end()));
    EXPECT_TRUE(d.loops);
    EXPECT_EQ(d.delays, std::vector<int>(frames.size(), 58));
    EXPECT_EQ(d.frames, frames);
    // An unchanged frame is still stored, as a single pixel, so that its delay counts. The third
    // box is 30 - 9 + 1 = 22 wide and 20 - 5 + 1 = 16 high; changing two opposite corners brings
    // back the full size.
    const std::vector<PixelRect> stored = {
        {0, 0, W, H}, {0, 0, 1, 1}, {9, 5, 22, 16}, {0, 0, W, H}};
    EXPECT_EQ(d.stored, stored);
}

TEST(GifWriter, ColourTableIsThePaletteToAPowerOfTwo) {
    for (const size_t colours : {2, 3, 4, 5, 8, 9, 16}) {
        const std::span<const Rgb> palette(StandardPalette.data(), colours);
        std::vector<Frame> frames = {Frame(6, 0), Frame(6, 0)};
        for (size_t i = 0; i < 6; ++i) {
            frames[1][i] = static_cast<uint8_t>(i % colours);
        }
        ScratchDir dir;
        const Decoded d = Decode(Write(dir, 3, 2, palette, frames, 1));
        // Smallest power of two that holds the palette, as a GIF colour table requires: 5 colours
        // need 8 entries and 9 need 16. The entries added are black.
        size_t size = 2;
        while (size < colours) {
            size *= 2;
        }
        ASSERT_EQ(d.table.size(), size) << colours;
        EXPECT_TRUE(std::equal(palette.begin(), palette.end(), d.table.begin())) << colours;
        for (size_t c = colours; c < size; ++c) {
            EXPECT_EQ(d.table[c], (Rgb{0, 0, 0})) << colours;
        }
        EXPECT_EQ(d.frames, frames) << colours;
    }
}

TEST(GifWriter, AFailedWriteGivesTheSystemsReason) {
    // Frames that change everywhere, more than the file's buffer: the writer itself fails.
    OutputFile out;
    // Linux offers /dev/full for this case: it opens normally, and each write to it fails with
    // ENOSPC.
    ASSERT_TRUE(out.Open("/dev/full"));
    GifWriter gif;
    std::string error;
    std::vector<Frame> frames = {Frame(640 * 480, 1), Frame(640 * 480, 2)};
    // The two frames differ by one, modulo 16, at each pixel. Alternating them makes the changed
    // box the whole image each time, which fills the buffer quickly.
    for (size_t i = 0; i < frames[0].size(); ++i) {
        frames[0][i] = static_cast<uint8_t>(i * 7 % 16);
        frames[1][i] = static_cast<uint8_t>((i * 7 + 1) % 16);
    }
    bool written = gif.Start(out, 640, 480, StandardPalette, error);
    for (int i = 0; written && i < 100; ++i) {
        written = gif.AddFrame(frames[i % 2].data(), 58, error);
    }
    EXPECT_FALSE(written);
    // What the buffer still holds fails when the file is committed, at the latest.
    written = written && gif.Finish(error) && out.Commit();
    EXPECT_FALSE(written);
    // The reason is in error if the writer noticed the failure and in out if only the file did;
    // either way it must be the system's text.
    EXPECT_EQ(error.empty() ? out.Error() : error, std::strerror(ENOSPC));
}

TEST(GifWriter, RefusesWhatAGifCannotHold) {
    OutputFile out;
    ASSERT_TRUE(out.Open("/dev/null"));
    std::string error;
    EXPECT_FALSE(GifWriter().Start(out, 0, 10, StandardPalette, error));
    // GIF stores width and height in 16 bits, so 65535 is the largest size and 65536 is the first
    // that does not fit.
    EXPECT_FALSE(GifWriter().Start(out, 65536, 10, StandardPalette, error));
    EXPECT_FALSE(
        GifWriter().Start(out, 10, 10, std::span<const Rgb>(StandardPalette.data(), 1), error));
    EXPECT_EQ(error, "no image to write");
}

}  // namespace
