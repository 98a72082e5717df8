"""Long runs of the simulation through the headless replay, one per kind of screen: every run
ends, in bounded time, with its frame and nothing on standard error (in the sanitizer build:
no report). Small screens push the scene arithmetic through the low 16 bits of negative
ranges; one pixel leaves no room at all; the largest screen has the most pixels to clip.

BALLS_SOAK_FRAMES sets the frames of each run (a million by default; the sanitizer build
runs fewer)."""
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import time
import unittest

from harness import TRACE, main
from replay_lines import balls_of, expected_scene, parse_lines

FRAMES = int(os.environ.get("BALLS_SOAK_FRAMES", "1000000"))
MODES = [(640, 480, 16), (640, 350, 16), (640, 200, 2), (320, 200, 4), (100, 100, 16),
         (50, 40, 16), (1, 1, 2), (4096, 4096, 16)]
# Far more than any mode needs (the largest takes about 12 s per million frames in a plain
# build): a run that takes this long is stuck.
SECONDS_PER_MILLION = 600


class Soak(unittest.TestCase):
    def test_every_mode(self):
        def soak(mode):
            width, height, colours = mode
            # With a screen, so that every frame is drawn (without one the replay draws
            # nothing).
            with tempfile.TemporaryDirectory() as scratch:
                command = [TRACE, "--mode", f"{width}x{height}x{colours}", "--frames",
                           str(FRAMES), "--every", str(max(FRAMES, 1)), "--screen",
                           os.path.join(scratch, "screen.png")]
                started = time.monotonic()
                try:
                    result = subprocess.run(command, capture_output=True, stdin=subprocess.DEVNULL,
                                            timeout=SECONDS_PER_MILLION * max(FRAMES, 1e5) / 1e6)
                except subprocess.TimeoutExpired:
                    return mode, None, None
                return mode, result, time.monotonic() - started

        workers = max(2, len(os.sched_getaffinity(0)))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            # The largest first, as it takes longest.
            runs = list(pool.map(soak, sorted(MODES, key=lambda m: -m[0] * m[1])))
        for mode, result, seconds in runs:
            with self.subTest(mode="x".join(map(str, mode))):
                self.assertIsNotNone(result, "did not end")
                self.assertEqual(result.returncode, 0, result.stderr[-2000:])
                self.assertEqual(result.stderr, b"")
                rows = parse_lines(result.stdout)
                self.assertEqual([row[0] for row in rows], [0, FRAMES] if FRAMES else [0])
                scene = expected_scene(*mode)
                self.assertEqual(balls_of(rows[0]),
                                 [(x, y, dx, dy) for x, y, _, _, dx, dy in scene])
                print(f"  {mode[0]}x{mode[1]}x{mode[2]}: {FRAMES} frames in {seconds:.1f} s",
                      file=sys.stderr, flush=True)


if __name__ == "__main__":
    main()
