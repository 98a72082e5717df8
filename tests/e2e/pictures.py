"""Pictures the end-to-end tests compare: the mode's colours, screenshots as RGB pixels, the
replay's screen of a frame, and a scaled picture brought back to the mode's pixels."""
import os
import re
import subprocess

from harness import BUILD_DIR, TRACE, program_env

XSHOT = os.path.join(BUILD_DIR, "xshot")

MODE_W, MODE_H = 640, 480
# The mode's 16 colours, as the driver file gives them.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
BLACK = PALETTE[0]
WHITE = PALETTE[15]
# A screenshot within the first 45 s of a run is one of these frames.
CANDIDATE_FRAMES = range(0, 80)


class Image:
    """RGB pixels, row by row."""

    def __init__(self, width, height, rgb):
        assert len(rgb) == width * height * 3
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])


def ppm_image(data):
    """An Image out of a binary PPM with 8-bit samples."""
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    assert header, data[:20]
    return Image(int(header[1]), int(header[2]), data[header.end():])


def decoded(data, kind="png"):
    """An Image of any picture ImageMagick reads (`kind` names its format)."""
    return ppm_image(subprocess.run(["convert", f"{kind}:-", "-depth", "8", "ppm:-"], input=data,
                                    capture_output=True, check=True, timeout=20).stdout)


def x_screenshot(display):
    """The whole screen of an X display, as ImageMagick's import sees it."""
    return ppm_image(subprocess.run(["import", "-display", display, "-window", "root", "-depth",
                                     "8", "ppm:-"], capture_output=True, check=True,
                                    timeout=20).stdout)


def x_screenshot_timed(display):
    """The whole screen of an X display and the wall-clock times (time.time()) just before and
    just after it was taken: the picture is the screen at some moment between the two."""
    taken = subprocess.run([XSHOT], env=program_env(display), capture_output=True, check=True,
                           timeout=20)
    before, after = (float(t) for t in taken.stderr.split())
    return ppm_image(taken.stdout), before, after


def replay_screen(frames, scratch):
    """The replay's screen after `frames` frames, as raw RGB bytes."""
    png = os.path.join(scratch, f"frame-{frames}.png")
    subprocess.run([TRACE, "--frames", str(frames), "--every", "0", "--screen", png],
                   check=True, stdout=subprocess.DEVNULL, timeout=60)
    return subprocess.run(["convert", png, "-depth", "8", "rgb:-"], check=True,
                          capture_output=True, timeout=60).stdout


def unscaled(shot, origin, scale):
    """The mode's pixels out of a screenshot of the picture drawn `scale` times at `origin`.
    Every screen pixel of a mode pixel must agree; None where one does not."""
    ox, oy = origin
    rows = []
    for my in range(MODE_H):
        lines = []
        for dy in range(scale):
            start = ((oy + my * scale + dy) * shot.width + ox) * 3
            lines.append(shot.rgb[start:start + MODE_W * scale * 3])
        row = lines[0]
        if any(line != row for line in lines[1:]):
            return None
        pixels = [row[k:k + 3] for k in range(0, len(row), 3 * scale)]
        if scale > 1:
            for k, pixel in enumerate(pixels):
                if row[k * 3 * scale:(k + 1) * 3 * scale] != pixel * scale:
                    return None
        rows.append(b"".join(pixels))
    return b"".join(rows)


def first_difference(a, b):
    for k in range(0, min(len(a), len(b)), 3):
        if a[k:k + 3] != b[k:k + 3]:
            p = k // 3
            return f"({p % MODE_W}, {p // MODE_W}): shown {tuple(a[k:k + 3])}, " \
                   f"replay {tuple(b[k:k + 3])}"
    return "none"


def no_match_message(closest, replays):
    """What a failure says when no replay frame equals the picture `closest`: the nearest
    frame, how many pixels differ from it and where the first one is."""
    diffs = {k: sum(closest[i:i + 3] != r[i:i + 3] for i in range(0, len(r), 3))
             for k, r in replays.items()}
    k = min(diffs, key=diffs.get)
    return (f"no replay frame matches; closest is frame {k} with {diffs[k]} pixels "
            f"differing, first at {first_difference(closest, replays[k])}")
