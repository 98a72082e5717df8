"""The window against the headless replay: a screenshot taken during a pause shows exactly
the screen that `balls-trace --frames K --screen` writes for the frame K it is at, pixel for
pixel once the window's whole-number scale is undone."""
import os
import subprocess
import tempfile
import unittest

from harness import TRACE, Xvfb, main
from test_window import MODE_H, MODE_W, Run, Screenshot

CANDIDATE_FRAMES = range(0, 40)  # a screenshot within the first 20 s is one of these
ATTEMPTS = 5  # a screenshot can straddle the refresh at the start of a pause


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
            return f"({p % MODE_W}, {p // MODE_W}): window {tuple(a[k:k + 3])}, " \
                   f"replay {tuple(b[k:k + 3])}"
    return "none"


class ScreenMatchesReplay(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb("1280x1024x24")
        cls.scratch = tempfile.TemporaryDirectory(prefix="balls-replay-")
        cls.replays = {k: replay_screen(k, cls.scratch.name) for k in CANDIDATE_FRAMES}

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()
        cls.scratch.cleanup()

    def test_screenshot_during_a_pause_is_the_replay_of_its_frame(self):
        with Run(self.x.display) as run:
            x, y, w, h = run.geometry()
            scale = min(w // MODE_W, h // MODE_H)
            origin = (x + (w - MODE_W * scale) // 2, y + (h - MODE_H * scale) // 2)
            run.wait_for_picture(origin, scale)
            matched = []
            closest = None
            for _ in range(ATTEMPTS):
                picture = unscaled(Screenshot(self.x.display), origin, scale)
                if picture is None:
                    continue  # caught in the middle of a refresh
                matched = [k for k, replay in self.replays.items() if replay == picture]
                if matched:
                    break
                closest = picture
            run.key("space")
            run.finish()
        if not matched and closest is not None:
            diffs = {k: sum(closest[i:i + 3] != r[i:i + 3] for i in range(0, len(r), 3))
                     for k, r in self.replays.items()}
            k = min(diffs, key=diffs.get)
            self.fail(f"no replay frame matches; closest is frame {k} with {diffs[k]} pixels "
                      f"differing, first at {first_difference(closest, self.replays[k])}")
        self.assertEqual(len(matched), 1, f"frames matching: {matched}")
        # The frames differ from each other, so a single match names the frame shown.
        self.assertGreater(len(set(self.replays.values())), len(CANDIDATE_FRAMES) // 2)


if __name__ == "__main__":
    main()
