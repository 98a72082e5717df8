"""The run as an animation, balls-trace --gif, read back with the Python image library:
frame k is the screen during the pause after k frames, the same pixels as --screen of that
frame, each shown 58 hundredths of a second, looping, with only the changed rectangle stored;
and a long run stays small.

Debian's own Python runs it, for Debian's python3-pil."""
import io
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

from PIL import Image

from harness import TRACE, main
from pictures import PALETTE

# balls-trace -f 999 --gif: 1000 frames at 640 x 480 with 16 colours measured 2 508 925 bytes
# (about 2.5 kB a frame); the bound leaves a fifth more.
THOUSAND_FRAMES_BOUND = 3_000_000
DELAY = 58  # hundredths of a second, as the program pauses


def gif_blocks(data):
    """The GIF's structure: (width, height, colour table as RGB triples, loop count or None,
    the images as (delay, disposal, left, top, width, height) in order)."""
    assert data[:6] == b"GIF89a", data[:6]
    width, height, flags = struct.unpack("<HHB", data[6:11])
    at = 13
    table = []
    if flags & 0x80:
        size = 2 << (flags & 7)
        table = [tuple(data[at + 3 * i:at + 3 * i + 3]) for i in range(size)]
        at += 3 * size

    def sub_blocks(at):
        chunks = []
        while data[at]:
            chunks.append(data[at + 1:at + 1 + data[at]])
            at += 1 + data[at]
        return chunks, at + 1

    loops, control, images = None, None, []
    while data[at] != 0x3B:
        if data[at] == 0x21:
            label = data[at + 1]
            chunks, at = sub_blocks(at + 2)
            if label == 0xF9:
                packed, delay = struct.unpack("<BH", chunks[0][:3])
                control = (delay, (packed >> 2) & 7)
            elif label == 0xFF and chunks[0] == b"NETSCAPE2.0":
                loops = struct.unpack("<H", chunks[1][1:3])[0]
        elif data[at] == 0x2C:
            left, top, w, h, packed = struct.unpack("<HHHHB", data[at + 1:at + 10])
            assert not packed & 0x80, "a local colour table"
            _, at = sub_blocks(at + 11)  # after the LZW code size
            images.append((*control, left, top, w, h))
            control = None
        else:
            raise AssertionError(f"unknown block {data[at]:#x} at {at}")
    assert at == len(data) - 1, (at, len(data))
    return width, height, table, loops, images


def frames_of(data):
    """Every frame of the animation as a viewer shows it, as RGB bytes."""
    image = Image.open(io.BytesIO(data))
    frames = []
    for k in range(image.n_frames):
        image.seek(k)
        frames.append(image.convert("RGB").tobytes())
    return frames


def changed_box(before, after, width):
    """(left, top, width, height) around the pixels that differ; None when none does."""
    pixels = [k // 3 for k in range(0, len(after), 3) if before[k:k + 3] != after[k:k + 3]]
    if not pixels:
        return None
    xs = [p % width for p in pixels]
    ys = [p // width for p in pixels]
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


class Animation(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="balls-gif-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def trace(self, *args):
        result = subprocess.run([TRACE, *map(str, args)], capture_output=True, timeout=300,
                                stdin=subprocess.DEVNULL, cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        return result.stdout

    def gif(self, frames, *args):
        path = os.path.join(self.dir, "run.gif")
        lines = self.trace("--frames", frames, "--every", 0, "--gif", path, *args)
        with open(path, "rb") as f:
            data = f.read()
        self.assertEqual(os.listdir(self.dir), ["run.gif"])
        os.remove(path)
        return data, lines

    def screen(self, frame, *args):
        """--screen of `frame`, as RGB bytes."""
        png = self.trace("--frames", frame, "--screen", "-", *args)
        return Image.open(io.BytesIO(png)).convert("RGB").tobytes()

    def test_each_frame_is_the_screen_of_that_frame(self):
        for mode, frames in [("640x480x16", 45), ("320x200x4", 12), ("97x61x2", 6),
                             ("50x50x3", 6)]:
            with self.subTest(mode=mode):
                data, lines = self.gif(frames, "--mode", mode)
                # The frame lines are those of the same run without the animation.
                self.assertEqual(lines, self.trace("--frames", frames, "--every", 0,
                                                   "--mode", mode))
                shown = frames_of(data)
                self.assertEqual(len(shown), frames + 1)
                for k, picture in enumerate(shown):
                    self.assertEqual(picture, self.screen(k, "--mode", mode), f"frame {k}")

    def test_delays_loop_palette_and_stored_rectangles(self):
        data, _ = self.gif(45)
        width, height, table, loops, images = gif_blocks(data)
        self.assertEqual((width, height), (640, 480))
        self.assertEqual(table, PALETTE)
        self.assertEqual(loops, 0)  # for ever
        self.assertEqual([(delay, disposal) for delay, disposal, *_ in images],
                         [(DELAY, 1)] * 46)
        self.assertEqual(images[0][2:], (0, 0, 640, 480))
        shown = frames_of(data)
        for k in range(1, len(images)):
            box = changed_box(shown[k - 1], shown[k], width) or (0, 0, 1, 1)
            self.assertEqual(images[k][2:], box, f"frame {k}")
            self.assertLess(box[2] * box[3], width * height)

    def test_a_thousand_frames_stay_small(self):
        data, _ = self.gif(999)
        self.assertLess(len(data), THOUSAND_FRAMES_BOUND)
        shown = frames_of(data)
        self.assertEqual(len(shown), 1000)
        for k in (500, 999):
            self.assertEqual(shown[k], self.screen(k), f"frame {k}")

    def test_to_standard_output_with_the_screen_beside_it(self):
        path = os.path.join(self.dir, "last.png")
        to_stdout = self.trace("--frames", 7, "--gif", "-", "--screen", path)
        with open(path, "rb") as f:
            self.assertEqual(Image.open(f).convert("RGB").tobytes(), self.screen(7))
        os.remove(path)
        data, _ = self.gif(7)
        self.assertEqual(to_stdout, data)


if __name__ == "__main__":
    main()
