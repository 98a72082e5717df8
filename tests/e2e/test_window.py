"""The real program in a real window under Xvfb: what ends a run and with which status, what
does not, the picture at its scaled place, the window's geometry and full screen."""
import os
import shutil
import signal
import subprocess
import time
import unittest

from harness import (BUILD_DIR, FAILURE_STATUS, FAILURE_TEXT, FRAME_SECONDS, ProgramRun, UnderX,
                     Xvfb, main, preloaded, process_state, program_env, wait_for,
                     x_tool)
from pictures import BLACK, MODE_H, MODE_W, PALETTE
from window_run import (DESKTOP_FILE, WINDOW_CLASS, Run, RunTests, program_window, segments_of,
                        window_manager)

XCLOSE = os.path.join(BUILD_DIR, "xclose")
XSTATE = os.path.join(BUILD_DIR, "xstate")
XNOMAP = os.path.join(BUILD_DIR, "xnomap")
SHMSTOP = os.path.join(BUILD_DIR, "shmstop.so")


class PlainX(RunTests, UnderX):
    """Xvfb at 1280 x 1024 without a window manager."""

    def test_window_is_twice_the_mode_centred_and_shows_the_frame(self):
        with Run(self.x.display) as run:
            x, y, w, h = run.geometry()
            self.assertEqual((w, h), (2 * MODE_W, 2 * MODE_H))
            self.assertEqual((x, y), ((1280 - w) // 2, (1024 - h) // 2))
            self.assert_frame(run.wait_for_picture((x, y), 2), (x, y), 2)
            hints = x_tool(self.x.display, "xprop", "-id", run.window, "WM_NORMAL_HINTS")
            self.assertIn(f"minimum size: {MODE_W} by {MODE_H}", hints)
            self.assertTrue(os.path.exists(DESKTOP_FILE), DESKTOP_FILE)
            self.assertEqual(x_tool(self.x.display, "xprop", "-id", run.window, "WM_CLASS"),
                             f'WM_CLASS(STRING) = "{WINDOW_CLASS}", "{WINDOW_CLASS}"\n')
            run.key("space")
            self.assert_ended(run, 0)

    def test_resized_window_shows_a_whole_multiple_letterboxed(self):
        with Run(self.x.display) as run:
            x, y, _, _ = run.geometry()
            run.wait_for_picture((x, y), 2)
            # 1000 x 900 holds the mode once: centred, black around it.
            x_tool(self.x.display, "xdotool", "windowsize", "--sync", run.window, "1000",
                   "900")
            x, y, w, h = run.geometry()
            self.assertEqual((w, h), (1000, 900))
            origin = (x + (1000 - MODE_W) // 2, y + (900 - MODE_H) // 2)
            shot = run.wait_for_picture(origin, 1)
            self.assert_frame(shot, origin, 1)
            for bx, by in ((0, 0), (origin[0] - x - 1, 450), (500, origin[1] - y - 1),
                           (999, 899), (origin[0] - x + MODE_W, 450)):
                self.assertEqual(shot.pixel(x + bx, y + by), BLACK, (bx, by))
            run.key("space")
            self.assert_ended(run, 0)

    def test_a_key_ends_the_run_with_status_0_after_the_frame(self):
        # Keys with no text among them; Ctrl+C and Pause in the window are ordinary keys, and so
        # are keys no toolkit names (the last two).
        for key in ("a", "Escape", "F5", "Pause", "ctrl+c", "Return", "XF86Explorer",
                    "Linefeed"):
            with self.subTest(key=key), Run(self.x.display) as run:
                run.key(key)
                self.assert_ended(run, 0)

    def test_modifiers_and_locks_alone_are_no_keystroke(self):
        with Run(self.x.display) as run:
            run.key("shift", "Shift_R", "ctrl", "Control_R", "alt", "ISO_Level3_Shift", "ISO_Lock",
                    "Mode_switch", "super", "Super_R", "Caps_Lock", "Caps_Lock", "Num_Lock",
                    "Num_Lock", "Scroll_Lock", "Scroll_Lock", "ISO_Level5_Shift",
                    "ISO_Level3_Lock")
            self.assertTrue(run.still_running_after(2 * FRAME_SECONDS + 0.2))
            run.key("b")
            self.assert_ended(run, 0)

    def test_close_request_ends_the_run_with_status_0(self):
        with Run(self.x.display) as run:
            x_tool(self.x.display, XCLOSE, run.window)
            self.assert_ended(run, 0)

    def test_sigterm_ends_the_run_with_status_0(self):
        with Run(self.x.display) as run:
            run.proc.send_signal(signal.SIGTERM)
            self.assert_ended(run, 0)

    def test_sigint_is_a_break(self):
        with Run(self.x.display) as run:
            run.proc.send_signal(signal.SIGINT)
            self.assert_ended(run, 255, b"^C\n")

    def test_ctrl_pause_in_the_window_is_a_break(self):
        with Run(self.x.display) as run:
            run.key("ctrl+Pause")
            self.assert_ended(run, 255, b"^C\n")

    def test_alt_enter_without_a_window_manager_covers_the_screen_and_back(self):
        with Run(self.x.display) as run:
            windowed = run.geometry()
            run.key("alt+Return")
            self.assertTrue(wait_for(lambda: run.geometry() == (0, 0, 1280, 1024), timeout=5),
                            run.geometry())
            # Black bars above and below where the root window showed before.
            self.assert_full_screen_then_back(run, windowed)
            self.assertTrue(run.still_running_after(2 * FRAME_SECONDS + 0.2))
            run.key("space")
            self.assert_ended(run, 0)

    def test_icon_is_the_programs_own_in_the_palette(self):
        with Run(self.x.display) as run:
            values = x_tool(self.x.display, "xprop", "-id", run.window, "-notype", "-f",
                            "_NET_WM_ICON", "32c", " $0+", "_NET_WM_ICON").split(None, 1)[1]
            numbers = [int(v) for v in values.split(",")]
            # One icon after another, each its width and height, then its pixels.
            icons = []
            while len(numbers) >= 2:
                width, height = numbers[0], numbers[1]
                icons.append((width, height, numbers[2:2 + width * height]))
                numbers = numbers[2 + width * height:]
            self.assertEqual([(w, h) for w, h, _ in icons], [(s, s) for s in (16, 32, 48, 64)])
            for size, _, argb in icons:
                with self.subTest(size=size):
                    self.assertEqual(len(argb), size * size)
                    self.assertEqual({v >> 24 for v in argb}, {255}, "opaque")
                    colours = {((v >> 16) & 255, (v >> 8) & 255, v & 255) for v in argb}
                    self.assertLessEqual(colours, set(PALETTE))
                    self.assertGreaterEqual(len(colours), 4, colours)  # black, frame, balls
                    self.assertEqual(argb[size + size // 2] & 0xFFFFFF, 0xFFFFFF,
                                     "the frame's top line")
            run.key("space")
            self.assert_ended(run, 0)

    def test_shared_image_is_marked_for_removal_and_goes_with_each_resize_and_the_end(self):
        # The window's image in memory shared with the server: held by both, and marked for
        # removal from the start, so that it goes once both let go.
        with Run(self.x.display) as run:
            x, y, _, _ = run.geometry()
            run.wait_for_picture((x, y), 2)
            first = segments_of(run.proc.pid)
            self.assertEqual([(s.size, s.attached, s.marked) for s in first],
                             [(2 * MODE_W * 2 * MODE_H * 4, 2, True)], first)
            x_tool(self.x.display, "xdotool", "windowsize", "--sync", run.window, "1000",
                   "900")
            run.wait_for_picture((x + (1000 - MODE_W) // 2, y + (900 - MODE_H) // 2), 1)
            resized = segments_of(run.proc.pid)
            self.assertEqual([(s.size, s.attached, s.marked) for s in resized],
                             [(1000 * 900 * 4, 2, True)], resized)
            run.key("space")
            self.assert_ended(run, 0)
            self.assertEqual(segments_of(run.proc.pid), [])

    def test_window_made_larger_than_the_screen_is_given_back_its_largest_size(self):
        # Without a window manager any client can resize the window: the program must not try
        # to show a picture of that size (the sanitizer build aborts on such an allocation).
        with Run(self.x.display) as run:
            run.wait_for_picture(run.geometry()[:2], 2)
            x_tool(self.x.display, "xdotool", "windowsize", run.window, "32767", "32767")
            self.assertTrue(wait_for(lambda: run.geometry()[2:] == (1280, 1024), timeout=5),
                            run.geometry())
            x, y, _, _ = run.geometry()
            shot = run.wait_for_picture((x, y + 32), 2)
            self.assert_frame(shot, (x, y + 32), 2)
            run.key("space")
            self.assert_ended(run, 0)


class DeepAndShallowScreens(RunTests):
    """X screens of other depths: 16 and 30 bits, shown from shared memory in the screen's own
    pixels as at 24, and 8 bits, which nothing can show."""

    def test_depths_16_and_30_show_the_picture_from_shared_memory(self):
        for depth, bytes_per_pixel in ((16, 2), (30, 4)):
            with self.subTest(depth=depth), Xvfb(f"1280x1024x{depth}") as x, \
                    Run(x.display) as run:
                origin = run.geometry()[:2]
                self.assert_frame(run.wait_for_picture(origin, 2), origin, 2)
                image = segments_of(run.proc.pid)
                self.assertEqual([(s.size, s.attached, s.marked) for s in image],
                                 [(2 * MODE_W * 2 * MODE_H * bytes_per_pixel, 2, True)], image)
                self.assertFalse(any("libGL" in m or "mesa" in m.lower()
                                     for m in run.mapped_libraries()), "a GL stack")
                run.key("space")
                self.assert_ended(run, 0)

    def test_depth_8_is_the_graphics_failure(self):
        with Xvfb("1280x1024x8") as x, ProgramRun(x.env()) as run:
            status, stdout, stderr = run.finish(timeout=30)
        self.assertEqual((status, stdout, stderr.decode()),
                         (FAILURE_STATUS, b"", FAILURE_TEXT + "Graphics error\n"))


class FrozenDisplay(unittest.TestCase):
    """The X server stopped (SIGSTOP): the program cannot reach its own end, but a break or a
    quit request still ends it within 2 s, with the text and status of its own end, and
    leaves no shared memory behind. The server stops as the program starts, between the
    window's shared image being made and the server attaching it, or during the run."""

    def run_frozen(self, when, signals, status, console):
        with Xvfb("1280x1024x24") as x:
            env = program_env(x.display)
            if when == "at the attach":
                env = preloaded(dict(env, BALLS_STOP_PID=str(x.proc.pid)), SHMSTOP)
            with ProgramRun(env) as run:
                try:
                    if when == "mid-run":
                        program_window(x.display, run)
                        time.sleep(FRAME_SECONDS)
                    if when == "at the attach":
                        self.assertTrue(wait_for(lambda: process_state(x.proc.pid) == "T",
                                                 timeout=20),
                                        "the program made no shared segment")
                    else:
                        os.kill(x.proc.pid, signal.SIGSTOP)
                    time.sleep(0.3)  # the program is waiting for the server by now
                    sent = time.monotonic()
                    run.signal(*signals)
                    try:
                        ended = run.finish(timeout=5)
                    except subprocess.TimeoutExpired:
                        self.fail("still running with the display frozen")
                    elapsed = time.monotonic() - sent
                finally:
                    os.kill(x.proc.pid, signal.SIGCONT)
        self.assertEqual(ended, (status, b"", console))
        # The server has gone too by now: nothing the program made is left.
        self.assertEqual(segments_of(run.proc.pid), [])
        return elapsed

    def test_break_and_quit_end_within_2_s(self):
        for when in ("start-up", "at the attach", "mid-run"):
            for sig, status, console in ((signal.SIGINT, 255, b"^C\n"), (signal.SIGTERM, 0, b"")):
                with self.subTest(when=when, signal=sig.name):
                    self.assertLess(self.run_frozen(when, [sig], status, console), 2.0)

    def test_break_and_quit_end_within_2_s_under_a_window_manager_that_never_maps(self):
        # The window is never mapped here: nothing is ever shown.
        for sig, status, console in ((signal.SIGINT, 255, b"^C\n"), (signal.SIGTERM, 0, b"")):
            with self.subTest(signal=sig.name), Xvfb("1280x1024x24") as x:
                wm = subprocess.Popen([XNOMAP], env=x.env(), stdout=subprocess.PIPE)
                try:
                    self.assertEqual(wm.stdout.readline(), b"ready\n")
                    with ProgramRun(x.env()) as run:
                        # Waiting for the map by now, its window made.
                        program_window(x.display, run, mapped=False)
                        time.sleep(0.3)
                        self.assertIsNone(run.proc.poll())
                        sent = time.monotonic()
                        run.proc.send_signal(sig)
                        try:
                            ended = run.finish(timeout=5)
                        except subprocess.TimeoutExpired:
                            self.fail("still waiting for a map that never comes")
                        self.assertLess(time.monotonic() - sent, 2.0)
                        self.assertEqual(ended, (status, b"", console))
                finally:
                    wm.kill()
                    wm.wait()
                    wm.stdout.close()

    def test_a_second_ctrl_c_ends_at_once(self):
        # Both ends skip exit, so only the time tells this one from the watchdog's, 1.5 s after
        # the first: the bound sits well between, with room for a busy machine.
        elapsed = self.run_frozen("mid-run", [signal.SIGINT, signal.SIGINT], 255, b"^C\n")
        self.assertLess(elapsed, 1.0)


class UnderWindowManager(RunTests):
    """Xvfb with a window manager that carries out full-screen requests."""

    @classmethod
    def setUpClass(cls):
        if shutil.which("evilwm") is None:
            raise AssertionError("evilwm is needed for the full-screen test (make deps-test)")
        cls.x = Xvfb("1280x1024x24")
        try:
            # The server's built-in "fixed" font: a bare machine has no font packages.
            cls.wm = window_manager(cls.x.display, ["evilwm", "-fn", "fixed"])
        except BaseException:
            cls.x.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.wm.terminate()
        cls.wm.wait()
        cls.x.stop()

    def test_alt_enter_toggles_full_screen_once_per_press_and_is_no_keystroke(self):
        with Run(self.x.display) as run:
            windowed = run.geometry()
            self.assertEqual(windowed[2:], (2 * MODE_W, 2 * MODE_H))

            # Held down: the first press toggles, its auto-repeat (from 0.66 s on) does not.
            # The window manager's state property changes with every toggle.
            full = (0, 0, 1280, 1024)
            spy = subprocess.Popen(["xprop", "-spy", "-id", run.window, "_NET_WM_STATE"],
                                   env=self.x.env(), stdout=subprocess.PIPE, text=True)
            try:
                states = [spy.stdout.readline()]
                x_tool(self.x.display, "xdotool", "keydown", "alt", "keydown", "Return")
                self.assertTrue(wait_for(lambda: run.geometry() == full, timeout=5))
                time.sleep(1.2)
                x_tool(self.x.display, "xdotool", "keyup", "Return", "keyup", "alt")
                time.sleep(0.3)
                self.assertEqual(run.geometry(), full)
            finally:
                spy.terminate()
                states += spy.communicate()[0].splitlines()
            fullscreen = ["_NET_WM_STATE_FULLSCREEN" in line for line in states]
            toggles = sum(a != b for a, b in zip(fullscreen, fullscreen[1:]))
            self.assertEqual((fullscreen[0], toggles), (False, 1), states)

            self.assert_full_screen_then_back(run, windowed)
            self.assertTrue(run.still_running_after(2 * FRAME_SECONDS + 0.2))
            run.key("space")
            self.assert_ended(run, 0)

    def test_full_screen_is_the_state_the_manager_gives_whoever_asked(self):
        """Full screen changed by another (a pager, the desktop's shortcut) as well as by
        Alt+Enter: one Alt+Enter always changes it, and the cursor hides in full screen
        alone."""
        with Run(self.x.display) as run:
            windowed = run.geometry()
            full = (0, 0, 1280, 1024)

            # Each step, and what the window becomes: its place, and whether the cursor shows.
            steps = (("Alt+Enter", full, False), ("taken out by another", windowed, True),
                     ("then one Alt+Enter", full, False), ("and another", windowed, True),
                     ("put in by another", full, False), ("then one Alt+Enter", windowed, True))
            for what, geometry, cursor in steps:
                if what.endswith("by another"):
                    x_tool(self.x.display, XSTATE, run.window,
                           "add" if geometry == full else "remove")
                else:
                    run.key("alt+Return")
                self.assertTrue(wait_for(lambda: run.geometry() == geometry, timeout=5),
                                f"{what}: {run.geometry()}")
                self.assertTrue(wait_for(lambda: run.cursor_shows() == cursor, timeout=5),
                                f"{what}: the cursor {'hides' if cursor else 'shows'}")
            run.key("space")
            self.assert_ended(run, 0)


class ServerGoesAway(unittest.TestCase):
    def test_the_program_ends_when_the_x_server_dies(self):
        with Xvfb("1280x1024x24") as x, Run(x.display) as run:
            run.wait_for_picture(run.geometry()[:2], 2)
            x.proc.kill()
            x.proc.wait()
            try:
                returncode, _, _ = run.finish(timeout=2)
            except subprocess.TimeoutExpired:
                self.fail("the program hangs without its X server")
            self.assertGreaterEqual(returncode, 0, "ended by a signal")


if __name__ == "__main__":
    main()
