"""Which frame of the replay a window shows: the replay's screens of the frames that the first
seconds of a run show, a screenshot named by the one it equals once the window's scale is
undone, and the pauses of the run it may have been taken in."""
import math
import tempfile
import time
import unittest

from harness import FRAME_SECONDS, Xvfb
from pictures import (CANDIDATE_FRAMES, no_match_message, replay_screen, unscaled,
                      x_screenshot_timed)

ATTEMPTS = 5  # a screenshot can straddle the refresh at the start of a pause
# Generous bounds for a loaded machine: how long after log.txt the first pause may begin (the
# frame and the balls are drawn between), and how much later than its number of pauses after
# the first a pause may begin (the work between pauses, and the wake-up at the end of each).
FIRST_PAUSE_WITHIN = 0.1
LATE_PER_PAUSE = 0.03


class Shot:
    """A screenshot that showed a replay frame, with the wall-clock times around the moment it
    was taken."""

    def __init__(self, frame, before, after):
        self.frame, self.before, self.after = frame, before, after


class AgainstReplays(unittest.TestCase):
    """The tests of a class share a private X server and the replay's screens of the frames
    that the first seconds of a run show, to name the frame a window shows."""

    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb("1280x1024x24")
        cls.scratch = tempfile.TemporaryDirectory(prefix="balls-replay-")
        cls.replays = {k: replay_screen(k, cls.scratch.name) for k in CANDIDATE_FRAMES}

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()
        cls.scratch.cleanup()

    def screenshot(self, origin, scale):
        """One screenshot of the picture at `origin`, `scale` times: a Shot when it is the
        replay of a frame, otherwise the picture (None when caught in the middle of a
        refresh)."""
        shot, before, after = x_screenshot_timed(self.x.display)
        picture = unscaled(shot, origin, scale)
        matched = [k for k, replay in self.replays.items() if replay == picture]
        if not matched:
            return picture
        self.assertEqual(len(matched), 1, f"frames matching: {matched}")
        return Shot(matched[0], before, after)

    def shown_frame(self, origin, scale, attempts=ATTEMPTS, timeout=0):
        """The first of `attempts` screenshots in a row, or of those in `timeout` seconds,
        that is the replay of a frame; fails when none is."""
        closest = None
        deadline = time.monotonic() + timeout
        attempt = 0
        while attempt < attempts or time.monotonic() < deadline:
            attempt += 1
            taken = self.screenshot(origin, scale)
            if isinstance(taken, Shot):
                return taken
            closest = taken if taken is not None else closest
        self.assertIsNotNone(closest, "the picture never showed whole at its place")
        self.fail(no_match_message(closest, self.replays))

    @staticmethod
    def pauses_of(shot, start):
        """The pauses (from 0) of a run that made log.txt at `start` that the screenshot may
        have been taken in."""
        latest = math.floor((shot.after - start) / FRAME_SECONDS)
        earliest = math.floor((shot.before - start - FIRST_PAUSE_WITHIN) /
                              (FRAME_SECONDS + LATE_PER_PAUSE))
        return range(max(0, earliest), latest + 1)
