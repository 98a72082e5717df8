"""What the Wayland tests check of a compositor's screenshots (test_wayland.py, test_desktops.py):
the replay frame a screenshot shows whole, and the picture's fit in an area; one output's
screenshots alone; and what the program's protocol log says of its window's buffers.

BALLS_DEBUG_SHOTS names a PNG file that gets the last screenshot of a wait for the picture that
failed.
"""
import os
import re
import subprocess
import tempfile
import time
import unittest

from harness import ENDS_WITHIN, wait_for
from pictures import CANDIDATE_FRAMES, MODE_H, MODE_W, replay_screen, unscaled
from wayland_rig import Sway, find_picture, fit


class OneOutput:
    """One output (a monitor) of a compositor, as the screenshot checks take a compositor: its
    screenshots show that output alone."""

    def __init__(self, compositor, index):
        self.compositor = compositor
        self.index = index

    def screenshot(self):
        return self.compositor.screenshot(self.index)


def protocol_log():
    """A file for a run's protocol log: WaylandRun(..., log=log, WAYLAND_DEBUG="client")."""
    return tempfile.NamedTemporaryFile(prefix="balls-protocol-", suffix=".log")


def protocol_text(log):
    """What the protocol log `log` holds so far."""
    log.flush()
    with open(log.name, errors="replace") as f:
        return f.read()


def buffers_committed(log):
    """The window's buffers as the program's protocol log shows them: (width, height) of each
    one attached to the window's surface (the one its viewport is for; libdecor's surfaces
    have buffers of their own), and the buffer scales and viewport destinations set on it, in
    order."""
    text = protocol_text(log)
    found = re.search(r"get_viewport\(new id wp_viewport@\d+, wl_surface@(\d+)\)", text)
    surface = found.group(1) if found else "3"
    sizes = {b: (int(w), int(h)) for b, w, h in re.findall(
        r"create_buffer\(new id wl_buffer@(\d+), \d+, (\d+), (\d+),", text)}
    attached = [sizes[b] for b in re.findall(
        rf"-> wl_surface@{surface}\.attach\(wl_buffer@(\d+)", text) if b in sizes]
    scales = [int(s) for s in re.findall(
        rf"-> wl_surface@{surface}\.set_buffer_scale\((\d+)\)", text)]
    destinations = [(int(w), int(h)) for w, h in
                    re.findall(r"wp_viewport@\d+\.set_destination\((-?\d+), (-?\d+)\)", text)]
    return attached, scales, destinations


def last_buffer_scale(log):
    """The buffer scale the program last set on its window, from its protocol log: 1, the
    default, when it set none."""
    scales = buffers_committed(log)[1]
    return scales[-1] if scales else 1


class Replays:
    """The replay's screens of the frames a screenshot can show, once per process."""
    screens = None

    @classmethod
    def get(cls):
        if cls.screens is None:
            with tempfile.TemporaryDirectory(prefix="balls-replay-") as scratch:
                cls.screens = {k: replay_screen(k, scratch) for k in CANDIDATE_FRAMES}
        return cls.screens


class WaylandTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Before any run starts: on a busy machine making the replays takes long enough for a
        # run to go past the frames they cover.
        Replays.get()

    def assert_ended(self, run, status, console=b"", within=ENDS_WITHIN):
        start = time.monotonic()
        self.assertEqual(run.finish(), (status, b"", console))
        self.assertLess(time.monotonic() - start, within)

    def shown_picture(self, compositor, area=None):
        """Waits for a screenshot that shows a frame of the replay whole: (left, top, times)
        of the picture on the screen. `area` (x, y, width, height), when given, must hold it."""
        replays = Replays.get()
        found = None

        def matched():
            nonlocal found
            shot = compositor.screenshot()
            found = find_picture(shot, area)
            if found is None:
                return None
            x, y, times = found
            if area is not None and not (area[0] <= x and area[1] <= y and
                                         x + MODE_W * times <= area[0] + area[2] and
                                         y + MODE_H * times <= area[1] + area[3]):
                return None
            picture = unscaled(shot, (x, y), times)
            return found if picture in replays.values() else None
        placed = wait_for(matched, timeout=15, interval=0.2)
        if placed is None and os.environ.get("BALLS_DEBUG_SHOTS"):
            shot = compositor.screenshot()
            subprocess.run(["convert", "ppm:-", os.environ["BALLS_DEBUG_SHOTS"]],
                           input=b"P6 %d %d 255\n" % (shot.width, shot.height) + bytes(shot.rgb))
        self.assertIsNotNone(placed, f"no screenshot showed a replay frame whole (last: {found})")
        return placed

    def assert_fills(self, area, picture):
        """The picture is the largest whole multiple that fits `area`, centred in it: the
        border no wider than the fit needs."""
        ax, ay, aw, ah = area
        x, y, times = picture
        self.assertEqual(times, fit(aw, ah), (area, picture))
        # The compositor and the window may round the area a pixel apart.
        self.assertLessEqual(abs(x - (ax + (aw - MODE_W * times) // 2)), 1, (area, picture))
        self.assertLessEqual(abs(y - (ay + (ah - MODE_H * times) // 2)), 1, (area, picture))


class OneSway(WaylandTest):
    """A class whose tests share one sway, with one output of OUTPUT's mode and scale."""
    OUTPUT = ((1024, 768), 1)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sway = Sway(*cls.OUTPUT)

    @classmethod
    def tearDownClass(cls):
        cls.sway.stop()
