"""What the console's screen shows, against the replay: the replay's screens of the first frames
(balls-trace --screen), and a screen matched as the picture at the largest whole multiple that
fits it, centred, every picture pixel a whole square and everything around black."""
import hashlib
import os
import subprocess

from PIL import Image

MODE = (640, 480)


def digest(image):
    return hashlib.sha256(image.tobytes()).digest()


class Replay:
    """The replay's screens of frames 0 to `count` - 1, made once, by the digest of their RGB
    bytes."""

    def __init__(self, trace, folder, count):
        os.makedirs(folder, exist_ok=True)
        self.frames = {}
        for n in range(count):
            png = os.path.join(folder, f"frame{n:03d}.png")
            if not os.path.exists(png):
                subprocess.run([trace, "--frames", str(n), "--every", "0", "--screen", png],
                               check=True, stdout=subprocess.DEVNULL, timeout=60)
            self.frames.setdefault(digest(Image.open(png).convert("RGB")), n)


def placement(size):
    """The scale and top-left corner of the picture on a screen of `size`."""
    width, height = size
    scale = max(1, min(width // MODE[0], height // MODE[1]))
    return scale, ((width - MODE[0] * scale) // 2, (height - MODE[1] * scale) // 2)


def shown_frame(screen, replay):
    """The frame `screen` shows where the picture belongs, or None. Every screen pixel of a
    picture pixel must be that pixel's colour, and every pixel around the picture black."""
    scale, (left, top) = placement(screen.size)
    box = (left, top, left + MODE[0] * scale, top + MODE[1] * scale)
    region = screen.crop(box)
    small = region.resize(MODE, Image.NEAREST) if scale > 1 else region
    frame = replay.frames.get(digest(small))
    if frame is None:
        return None
    if scale > 1 and small.resize(region.size, Image.NEAREST).tobytes() != region.tobytes():
        return None
    lit = screen.getbbox()  # the box around every pixel that is not black
    if lit is None or not (lit[0] >= box[0] and lit[1] >= box[1] and lit[2] <= box[2] and
                           lit[3] <= box[3]):
        return None
    return frame
