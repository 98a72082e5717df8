#!/usr/bin/env python3
"""The benchmark harness's own judgements, on made-up probe logs and screens: that the pause
rows tell a pause timed from its own start from one chained to the previous deadline, and that
the full-screen check rejects a picture that is shifted, cut, off its colours or with bars that
are not black."""
import os
import random
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_bench as rb  # noqa: E402

MS = 1_000_000


class Program:
    """Writes the probe log a program would produce: per frame a refresh at the start of the
    pause, an event wait that ends 1 ms before the deadline and a sleep to it. `chained`: each
    deadline is the previous one plus 580 ms instead of 580 ms after the pause's start."""

    def __init__(self, chained, frames=30, hold_up_after=None, refreshes_per_frame=1, seed=1):
        self.log = rb.ProbeLog("/nonexistent")
        self.name = "made-up"
        self.resumed = None
        jitter = random.Random(seed)
        t = 10 * MS
        deadline = None
        for frame in range(frames):
            pause_start = t
            # Expansion before the refresh call, slower on a busy machine, then the call.
            refresh_start = t + int(jitter.uniform(0.2, 2.0) * MS)
            for k in range(refreshes_per_frame):
                start = refresh_start + k * int(0.5 * MS)
                self.log.refreshes.append((start, start + int(0.4 * MS), 640, 480))
            t = refresh_start + refreshes_per_frame * int(0.5 * MS)
            deadline = deadline + 580 * MS if chained and deadline else pause_start + 580 * MS
            stopped_until = None
            if hold_up_after is not None and frame == hold_up_after:
                stopped_until = t + 100 * MS + int(1.2e3 * MS)
                self.resumed = stopped_until
            if t < deadline - MS:
                end = max(deadline - MS, stopped_until or 0)
                self.log.waits.append((t, end, (deadline - MS - t) // MS, 0))
                t = end
            late = int(jitter.uniform(0.03, 0.15) * MS)
            end = max(deadline, t) + late
            self.log.sleeps.append((t, end, deadline, 1))
            # Hide, move, collide, show: a few microseconds.
            t = end + int(0.005 * MS)


class PauseRows(unittest.TestCase):
    def test_the_hold_up_tells_a_pause_from_its_own_start_from_a_chained_one(self):
        for chained, per_frame, holds in ((False, 1, True), (True, 1, False),
                                          (False, 2, True), (True, 2, False)):
            with self.subTest(chained=chained, refreshes_per_frame=per_frame):
                p = Program(chained, hold_up_after=10, refreshes_per_frame=per_frame)
                cycles = p.log.cycles_after(p.resumed)
                self.assertEqual(len(cycles), 3)
                self.assertEqual(min(cycles) >= rb.FRAME_MS, holds, cycles)

    def test_too_few_frames_after_the_hold_up_give_no_periods(self):
        p = Program(False, frames=12, hold_up_after=10)
        self.assertIsNone(p.log.cycles_after(p.resumed))

    def test_pause_end_to_pause_end_is_a_whole_pause_only_from_its_own_start(self):
        for chained in (False, True):
            with self.subTest(chained=chained):
                p = Program(chained)
                frames = p.log.frame_refreshes()
                self.assertEqual(len(frames), 30)
                timing = rb.frame_timing(p, frames[:21])
                self.assertEqual(timing["cycle_min"] >= rb.FRAME_MS, not chained, timing)
                self.assertLess(timing["cycle_max"], rb.FRAME_MS + 1)
                self.assertLess(timing["period_mean"], rb.FRAME_MS + 1)


WHITE, BLACK, RED, OFF = (255, 255, 255), (0, 0, 0), (0xAA, 0, 0), (0x80, 0x80, 0x80)


def screen(origin=(320, 60), scale=2, bar=None, inside=None):
    """A 1920 x 1080 screen showing the mode's frame and one red outline square at `origin`,
    `scale` times; `bar` and `inside` put an odd pixel there."""
    width, height = rb.FULL_SCREEN
    rgb = bytearray(width * height * 3)

    def put(x, y, colour):
        if 0 <= x < width and 0 <= y < height:
            rgb[(y * width + x) * 3:(y * width + x) * 3 + 3] = bytes(colour)

    def mode_put(mx, my, colour):
        for dy in range(scale):
            for dx in range(scale):
                put(origin[0] + mx * scale + dx, origin[1] + my * scale + dy, colour)

    mw, mh = rb.MODE
    for mx in range(1, mw - 1):
        mode_put(mx, 1, WHITE)
        mode_put(mx, mh - 2, WHITE)
    for my in range(1, mh - 1):
        mode_put(1, my, WHITE)
        mode_put(mw - 2, my, WHITE)
    for k in range(100, 140):
        for mx, my in ((k, 100), (k, 139), (100, k), (139, k)):
            mode_put(mx, my, RED)
    if bar:
        put(*bar, OFF)
    if inside:
        mode_put(*inside, OFF)
    return width, height, bytes(rgb)


class FullScreenCheck(unittest.TestCase):
    def test_the_whole_picture_twice_centred_on_black_passes(self):
        self.assertIsNone(rb.check_full_screen_rgb(*screen()))

    def test_a_wrong_picture_is_named(self):
        cases = {
            "shifted by a pixel": (screen(origin=(321, 60)), "mode pixel"),
            "once, at the top left, as without a window manager": (
                screen(origin=(0, 0), scale=1), "bar above or below"),
            "a grey pixel in the right bar": (screen(bar=(1900, 500)), "side bar"),
            "a grey pixel in the bottom bar": (screen(bar=(900, 1079)), "bar above or below"),
            "a colour that is not a standard one": (screen(inside=(300, 300)),
                                                    "not a standard colour"),
        }
        for name, (shot, words) in cases.items():
            with self.subTest(name):
                problem = rb.check_full_screen_rgb(*shot)
                self.assertIsNotNone(problem)
                self.assertIn(words, problem)

    def test_a_screen_of_another_size_is_named(self):
        self.assertIn("1280 x 1024", rb.check_full_screen_rgb(1280, 1024, bytes(1280 * 1024 * 3)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
