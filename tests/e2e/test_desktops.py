"""The program's own Wayland client on the compositors of the two desktops most people run:
GNOME's mutter (mutter_rig.py) and KDE's kwin (kwin_rig.py), headless, each with its own
screenshots and keys; and its X11 client through kwin's XWayland.

Where the compositor shows a client's buffer as it is, a screenshot during a pause is the
replay of its frame at the largest whole multiple that fits the area the window's frame leaves,
at every scale; a move between outputs of scales 1 and 2 keeps it so; Alt+Enter there and back
twenty times keeps the window's size. Where the compositor resamples every client (mutter at
fractional scales), the program's buffer is still the picture at a whole multiple in device
pixels, shown at the window's size through the viewport (read from a protocol log).
"""
import re
import time

from harness import FRAME_SECONDS, main, wait_for
from kwin_rig import KWin
from mutter_rig import Mutter
from pictures import MODE_H, MODE_W
from wayland_checks import (OneOutput, WaylandTest, buffers_committed, last_buffer_scale,
                            protocol_log, protocol_text)
from wayland_rig import WaylandRun, find_picture, fit

# libdecor's title bar, in surface units: the frame the window draws on GNOME.
TITLE_BAR = 24
ROUND_TRIPS = 20


class OnMutter(WaylandTest):
    """One 1920 x 1080 monitor, laid out in device pixels as mutter does by default."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.mutter = Mutter()

    @classmethod
    def tearDownClass(cls):
        cls.mutter.stop()

    def assert_sharp_in_its_window(self, scale):
        """The picture whole and exact at the largest multiple the frame leaves room for, with
        the desktop around the window (not maximized, not letterboxed)."""
        x, y, times = self.shown_picture(self.mutter)
        self.assertEqual(times, fit(1920, 1080 - TITLE_BAR * scale))
        shot = self.mutter.screenshot()
        self.assertNotEqual(shot.pixel(x - 1, y + 100), (0, 0, 0), "black beside the picture")
        return x, y, times

    def test_the_picture_is_sharp_and_not_maximized_at_every_whole_scale(self):
        for scale in (1, 2):
            self.mutter.set_scales(scale)
            with self.subTest(scale=scale), WaylandRun(self.mutter) as run:
                self.assert_sharp_in_its_window(scale)
                self.assertTrue(run.still_running_after(0.1))

    def test_alt_enter_there_and_back_keeps_the_size(self):
        self.mutter.set_scales(2)
        with WaylandRun(self.mutter) as run:
            windowed = self.assert_sharp_in_its_window(2)
            full = (320, 60, 2)  # twice the picture, centred on 1920 x 1080
            for trip in range(ROUND_TRIPS):
                for want in (full, windowed):
                    self.mutter.keys("+Alt_L", "Return", "-Alt_L")
                    shown = wait_for(lambda: find_picture(self.mutter.screenshot()) == want,
                                     timeout=5, interval=0.1)
                    self.assertTrue(shown, f"round trip {trip}: "
                                    f"{find_picture(self.mutter.screenshot())}, not {want}")
            self.assertEqual(self.shown_picture(self.mutter), windowed)
            self.assertTrue(run.still_running_after(0.1))

    def test_a_window_the_user_resizes_keeps_its_size(self):
        """Made wider by mutter's own resize (Alt+F8, then the arrow keys: the configures of a
        drag), the window keeps that size, at each whole scale."""
        for scale in (1, 2):
            self.mutter.set_scales(scale)
            with self.subTest(scale=scale), WaylandRun(self.mutter) as run:
                x, y, times = self.assert_sharp_in_its_window(scale)
                self.mutter.keys("+Alt_L", "F8", "-Alt_L")
                # Each press 10 units wider, the picture 5 to the right: one at a time, since
                # mutter grows the window from the size it last had.
                shown = x
                for _ in range(20):
                    if shown >= x + 20 * scale:
                        break
                    self.mutter.keys("Right")
                    wait_for(lambda: (p := find_picture(self.mutter.screenshot())) and
                             p[0] != shown, timeout=2, interval=0.1)
                    shown = find_picture(self.mutter.screenshot())[0]
                self.mutter.keys("Return")
                self.assertGreaterEqual(shown, x + 20 * scale, "the window did not grow")
                time.sleep(2 * FRAME_SECONDS)
                self.assertEqual(self.shown_picture(self.mutter), (shown, y, times))
                self.assertTrue(run.still_running_after(0.1))

    def test_a_key_ends_the_run_with_status_0(self):
        self.mutter.set_scales(1)
        with WaylandRun(self.mutter) as run:
            time.sleep(FRAME_SECONDS)
            self.mutter.keys("space")
            self.assert_ended(run, 0)


class OnMutterWithTwoMonitors(WaylandTest):
    """Two 1920 x 1080 monitors side by side, at scales 1 and 2."""

    def test_a_move_between_scales_1_and_2_keeps_the_picture_sharp(self):
        with Mutter(monitors=2) as mutter:
            mutter.set_scales(1, 2)
            with WaylandRun(mutter) as run:
                for monitor, scale in ((1, 2), (0, 1)):
                    mutter.keys("+Super_L", "+Shift_L", "Right" if monitor else "Left",
                                "-Shift_L", "-Super_L")
                    times = fit(1920, 1080 - TITLE_BAR * scale)
                    moved = wait_for(lambda: (p := find_picture(mutter.screenshot(monitor))) and
                                     p[2] == times, timeout=10, interval=0.1)
                    self.assertTrue(moved, f"on monitor {monitor}: "
                                    f"{find_picture(mutter.screenshot(monitor))}")
                    self.assertEqual(self.shown_picture(OneOutput(mutter, monitor))[2], times)
                self.assertTrue(run.still_running_after(0.1))


class OnMutterAtFractionalScales(WaylandTest):
    """mutter with fractional scales (laid out in units): it draws every client resampled at
    1.25, so the program's buffer is checked: the picture at the largest whole multiple in
    device pixels, shown through the viewport at a whole number of device pixels; at 1.5 the
    screenshot too. (The screen cast starts with the first screenshot, after the scales.)"""

    def test_the_buffer_is_the_picture_in_device_pixels(self):
        with Mutter(logical=True) as mutter:
            for scale in (1.25, 1.5):
                mutter.set_scales(scale)
                with self.subTest(scale=scale), protocol_log() as log, \
                        WaylandRun(mutter, wait=False, log=log, WAYLAND_DEBUG="client") as run:
                    times = fit(1920, 1080 - TITLE_BAR * scale)
                    self.assertTrue(wait_for(lambda: buffers_committed(log)[2], timeout=10))
                    self.assertTrue(run.still_running_after(FRAME_SECONDS))
                    made, scales, destinations = buffers_committed(log)
                    width, height = made[-1]
                    self.assertEqual(times, fit(width, height), made)
                    self.assertLessEqual(width - MODE_W * times, 2, made)
                    self.assertLessEqual(height - MODE_H * times, 2, made)
                    self.assertEqual(scales[-1] if scales else 1, 1)
                    dw, dh = destinations[-1]
                    self.assertEqual((dw * scale, dh * scale), (width, height))
                    if scale == 1.5:  # where mutter shows the buffer as it is
                        self.assertEqual(self.shown_picture(mutter)[2], times)


def bounds_told(log):
    """The last bounds kwin gave the window, in surface units."""
    found = re.findall(r"xdg_toplevel@\d+\.configure_bounds\((\d+), (\d+)\)",
                       protocol_text(log))
    return tuple(int(v) for v in found[-1]) if found else None


class OnKWin(WaylandTest):
    """kwin on a 2560 x 1440 output at each scale: it frames the window itself (its title bar
    within the bounds it gives), and shows a buffer of device pixels as it is."""

    def test_the_picture_is_sharp_at_every_scale_with_its_frame_on_the_output(self):
        for scale in (1, 1.25, 1.5, 1.75, 2):
            mode = (round(2560 / scale), round(1440 / scale))  # kwin takes units
            with self.subTest(scale=scale), KWin(mode, scale) as kwin, protocol_log() as log, \
                    WaylandRun(kwin, log=log, WAYLAND_DEBUG="client") as run:
                bounds = bounds_told(log)
                self.assertIsNotNone(bounds, "kwin gave no bounds")
                x, y, times = self.shown_picture(kwin)
                self.assertEqual(times, fit(2560, int(bounds[1] * scale)), bounds)
                # Within the output, title bar and all: the bounds leave its room above.
                self.assertGreaterEqual(y - (1440 - bounds[1] * scale) / 2, 0, (y, bounds))
                self.assertLessEqual(y + MODE_H * times, 1440)
                if scale != int(scale):
                    # Ten frames on: the damage leaves no stale pixel behind.
                    time.sleep(10 * FRAME_SECONDS)
                    self.assertEqual(self.shown_picture(kwin), (x, y, times))
                self.assertTrue(run.still_running_after(0.1))

    def test_alt_enter_there_and_back_keeps_the_size(self):
        with KWin((1920, 1080)) as kwin, WaylandRun(kwin) as run:
            windowed = self.shown_picture(kwin)
            full = (320, 60, 2)
            for trip in range(ROUND_TRIPS):
                for want in (full, windowed):
                    kwin.keys("+Alt_L", "Return", "-Alt_L")
                    shown = wait_for(lambda: find_picture(kwin.screenshot()) == want, timeout=5,
                                     interval=0.1)
                    self.assertTrue(shown, f"round trip {trip}: "
                                    f"{find_picture(kwin.screenshot())}, not {want}")
            self.assertEqual(self.shown_picture(kwin), windowed)
            kwin.keys("space")
            self.assert_ended(run, 0)


class OnKWinWithTwoOutputs(WaylandTest):
    """Two 1920 x 1080 outputs side by side, at scales 1 and 2 (set through kwin's output
    management: its virtual backend starts every output at one scale)."""

    def test_a_move_between_scales_1_and_2_keeps_the_picture_sharp(self):
        with KWin((1920, 1080), outputs=2) as kwin, protocol_log() as log:
            kwin.set_scales(1, 2)
            with WaylandRun(kwin, log=log, WAYLAND_DEBUG="client") as run:
                for output, scale in ((1, 2), (0, 1)):
                    kwin.send_window_to(output)
                    time.sleep(0.5)  # its new size, then into view
                    kwin.centre_window()
                    shot = OneOutput(kwin, output)
                    moved = wait_for(lambda: (p := find_picture(shot.screenshot())) and
                                     p[2] == 2, timeout=10, interval=0.1)
                    self.assertTrue(moved, f"on output {output}: "
                                    f"{find_picture(shot.screenshot())}")
                    self.assertEqual(self.shown_picture(shot)[2], 2)
                    self.assertEqual(last_buffer_scale(log), scale)
                self.assertTrue(run.still_running_after(0.1))


class OnKWinThroughXWayland(WaylandTest):
    """The program's X11 window on kwin's X server, one 1920 x 1080 output at scale 2 where
    kwin lets X11 clients scale themselves: the X server has the output's device pixels. (By
    default kwin enlarges X11 windows smoothly instead, as GNOME does with fractional scaling
    on: docs/displays.md.)"""

    def test_the_window_is_sharp_and_its_frame_on_the_output(self):
        with KWin((960, 540), scale=2, xwayland=2) as kwin, \
                WaylandRun(kwin, BALLS_DISPLAY="x11", DISPLAY=kwin.x_display) as run:
            # The picture whole, at the largest whole multiple that leaves room for the frame
            # kwin draws around it, centred on the output: the frame's bottom edge too is on
            # it, not only the title bar.
            x, y, times = self.shown_picture(kwin)
            self.assertEqual((x, times), ((1920 - 2 * MODE_W) // 2, 2))
            self.assertGreater(y, 0, "no room for the title bar")
            self.assertLess(y + MODE_H * times, 1080, "the frame's bottom edge is off the output")
            kwin.keys("space")
            self.assert_ended(run, 0)


if __name__ == "__main__":
    main()
