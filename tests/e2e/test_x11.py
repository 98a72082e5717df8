"""The program's own X11 client under Xvfb: the monitor it opens on and covers in full screen,
a 4K screen, servers that cannot share memory with it, what it puts into its window and when,
modifiers latched by sticky keys, a key held from before the focus, a request the server
refuses, and signals while the server does not answer."""
import os
import shutil
import signal
import tempfile
import time
import unittest

from harness import (BUILD_DIR, FRAME_SECONDS, ProgramRun, UnderX, Xvfb, end_process, main,
                     preloaded, process_state, program_env, wait_for, x_tool)
from pictures import BLACK, MODE_H, MODE_W
from window_run import Run, RunTests, program_window, segments_of, window_manager

XLATCH = os.path.join(BUILD_DIR, "xlatch")
XCOVER = os.path.join(BUILD_DIR, "xcover")
PUTLOG = os.path.join(BUILD_DIR, "putlog.so")
SHMSTOP = os.path.join(BUILD_DIR, "shmstop.so")


class TwoMonitors(RunTests):
    """One screen of two monitors side by side: 1280 x 1024 on the left, 1920 x 1080 on the
    right, without a window manager."""

    LEFT = (0, 0, 1280, 1024)
    RIGHT = (1280, 0, 1920, 1080)

    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb("3200x1080x24")
        try:
            for name, (x, y, w, h), output in (("L", cls.LEFT, "none"),
                                               ("R", cls.RIGHT, "screen")):
                x_tool(cls.x.display, "xrandr", "--setmonitor", name,
                       f"{w}/300x{h}/200+{x}+{y}", output)
            listed = x_tool(cls.x.display, "xrandr", "--listmonitors")
            if not listed.startswith("Monitors: 2"):
                raise AssertionError(f"the screen has other monitors: {listed!r}")
        except BaseException:
            cls.x.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def test_the_window_opens_on_the_pointers_monitor_and_covers_it_in_full_screen(self):
        # Each monitor's largest whole multiple is twice the mode, centred on it; full screen
        # covers the monitor alone, the picture twice the mode centred on black.
        cases = (("left", self.LEFT, (0, 32, 1280, 960)),
                 ("right", self.RIGHT, (1280 + 320, 60, 1280, 960)))
        for name, monitor, window in cases:
            with self.subTest(name):
                mx, my, mw, mh = monitor
                x_tool(self.x.display, "xdotool", "mousemove", str(mx + 10), str(my + 10))
                with Run(self.x.display) as run:
                    self.assertEqual(run.geometry(), window)
                    self.assert_frame(run.wait_for_picture(window[:2], 2), window[:2], 2)
                    run.key("alt+Return")
                    self.assertTrue(wait_for(lambda: run.geometry() == monitor, timeout=5),
                                    run.geometry())
                    origin = (mx + (mw - 2 * MODE_W) // 2, my + (mh - 2 * MODE_H) // 2)
                    shot = run.wait_for_picture(origin, 2)
                    self.assert_frame(shot, origin, 2)
                    self.assertEqual(shot.pixel(mx, my), BLACK)
                    self.assertFalse(run.cursor_shows(), "the cursor is hidden in full screen")
                    run.key("alt+Return")
                    self.assertTrue(wait_for(lambda: run.geometry() == window, timeout=5),
                                    run.geometry())
                    run.key("space")
                    self.assert_ended(run, 0)


class UnderGnomesWindowManager(RunTests):
    """GNOME's window manager on its X11 session, mutter, on a 1920 x 1080 Xvfb: it frames the
    window with a title bar, and honours the place the program asks for."""

    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb("1920x1080x24")
        cls.home = tempfile.mkdtemp(prefix="balls-mutter-")
        runtime = os.path.join(cls.home, "run")
        os.mkdir(runtime, 0o700)
        # No session bus: the window manager runs without one, warning.
        env = cls.x.env(HOME=cls.home, XDG_RUNTIME_DIR=runtime,
                        DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(runtime, "none"))
        try:
            cls.wm = window_manager(cls.x.display, ["mutter", "--x11", "--replace",
                                                    "--sm-disable"], env)
        except BaseException:
            cls.x.stop()
            shutil.rmtree(cls.home, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        end_process(cls.wm, 10)
        cls.x.stop()
        shutil.rmtree(cls.home, ignore_errors=True)

    def frame(self, run):
        """The window's frame on the screen, title bar and all: x, y, width, height."""
        x, y, w, h = run.geometry()
        told = x_tool(self.x.display, "xprop", "-id", run.window, "_NET_FRAME_EXTENTS")
        left, right, top, bottom = (int(v) for v in told.split("=")[1].split(","))
        return x - left, y - top, w + left + right, h + top + bottom

    def test_the_frame_is_centred_on_the_monitor(self):
        def centred(frame):
            # The room on either side differs by the odd pixel at most.
            x, y, w, h = frame
            return abs(x - (1920 - x - w)) <= 1 and abs(y - (1080 - y - h)) <= 1

        with Run(self.x.display) as run:
            self.assertTrue(wait_for(lambda: "_NET_FRAME_EXTENTS(CARDINAL)" in x_tool(
                self.x.display, "xprop", "-id", run.window, "_NET_FRAME_EXTENTS"), timeout=5))
            self.assertEqual(run.geometry()[2:], (2 * MODE_W, 2 * MODE_H))
            self.assertGreater(self.frame(run)[3], 2 * MODE_H, "no title bar")
            self.assertTrue(wait_for(lambda: centred(self.frame(run)), timeout=5),
                            self.frame(run))
            run.key("space")
            self.assert_ended(run, 0)


class FourK(RunTests):
    def test_a_4k_screen_takes_four_times_the_mode(self):
        with Xvfb("3840x2160x24") as x, Run(x.display) as run:
            self.assertEqual(run.geometry(), (640, 120, 4 * MODE_W, 4 * MODE_H))
            self.assert_frame(run.wait_for_picture((640, 120), 4), (640, 120), 4)
            image = segments_of(run.proc.pid)
            self.assertEqual([(s.size, s.attached) for s in image],
                             [(4 * MODE_W * 4 * MODE_H * 4, 2)], image)
            run.key("space")
            self.assert_ended(run, 0)


class SharedMemoryRefused(RunTests):
    """Servers the window's image cannot be shared with: one without the extension; one in
    another IPC namespace, which has it but cannot attach the program's segment; and one
    reached over TCP, which could be on another machine (ssh -X forwards a display so, on the
    loopback) and is not asked. The picture goes through the connection; no segment is
    left."""

    def test_the_picture_goes_through_the_connection(self):
        # What the log shows: a put through the connection, after an attach the server refused
        # where the program could ask for one.
        servers = (("no MIT-SHM", "", {"options": ("-extension", "MIT-SHM")}, {"put"}),
                   ("another IPC namespace", "", {"launcher": ("unshare", "--ipc")},
                    {"attach", "put"}),
                   ("over TCP", "127.0.0.1", {"options": ("-listen", "tcp")}, {"put"}))
        for name, host, arguments, logged in servers:
            with self.subTest(name), Xvfb("1280x1024x24", **arguments) as x, \
                    tempfile.TemporaryDirectory() as folder:
                log = os.path.join(folder, "puts")
                env = preloaded(x.env(BALLS_PUT_LOG=log, DISPLAY=host + x.display), PUTLOG)
                with Run(x.display, env=env) as run:
                    origin = run.geometry()[:2]
                    self.assert_frame(run.wait_for_picture(origin, 2), origin, 2)
                    run.key("space")
                    self.assert_ended(run, 0)
                    self.assertEqual(segments_of(run.proc.pid), [])
                with open(log) as f:
                    kinds = {line.split()[0] for line in f}
                self.assertEqual(kinds, logged)


def puts_of(log):
    """The rectangles the program put, in order: (x, y, width, height)."""
    with open(log) as f:
        return [tuple(int(v) for v in line.split()[1:]) for line in f
                if line.split()[0] in ("shm", "put")]


class WhatIsPut(RunTests, UnderX):
    """What goes into the window: the whole of it once, when it is first shown, then only what
    changes, and after an exposure only what was exposed."""

    def test_the_whole_window_once_then_what_changes_and_what_is_exposed(self):
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "puts")
            env = preloaded(self.x.env(BALLS_PUT_LOG=log), PUTLOG)
            with Run(self.x.display, env=env) as run:
                x, y, w, h = run.geometry()
                run.wait_for_picture((x, y), 2)
                time.sleep(3 * FRAME_SECONDS)
                started = puts_of(log)
                self.assertEqual(started[0], (0, 0, w, h), started[:3])
                self.assertEqual(started.count((0, 0, w, h)), 1, started)

                # A window over part of this one for a moment: that part comes back, no more.
                cover = (x + 100, y + 200, 300, 150)
                x_tool(self.x.display, XCOVER, *(str(v) for v in cover))
                run.wait_for_picture((x, y), 2)
                time.sleep(2 * FRAME_SECONDS)
                after = puts_of(log)[len(started):]
                self.assertIn((100, 200, 300, 150), after)
                self.assertNotIn((0, 0, w, h), after)
                run.key("space")
                self.assert_ended(run, 0)


class StickyKeys(RunTests):
    """Modifiers latched, as sticky keys leave them once pressed and released, count for the
    next key as if held: Alt, then Enter, toggles full screen; Ctrl, then Pause, is a break."""

    def test_latched_modifiers_count_as_held(self):
        with Xvfb("1280x1024x24") as x, Run(x.display) as run:
            windowed = run.geometry()
            for want in ((0, 0, 1280, 1024), windowed):
                x_tool(x.display, XLATCH, "alt")
                run.key("Return")
                self.assertTrue(wait_for(lambda: run.geometry() == want, timeout=5),
                                run.geometry())
            self.assertTrue(run.still_running_after(2 * FRAME_SECONDS + 0.2))
            x_tool(x.display, XLATCH, "ctrl")
            run.key("Pause")
            self.assert_ended(run, 255, b"^C\n")


class KeymapChanged(RunTests):
    def test_keys_are_read_by_the_keymap_the_server_has_now(self):
        """The keymap changed while the program runs: Enter moved onto the key of 1 (xmodmap),
        then the whole keymap set anew (setxkbmap). Alt and that key toggle full screen each
        time; read by the keymap from before, the key would be a keystroke and end the run."""
        with Xvfb("1280x1024x24") as x, Run(x.display) as run:
            windowed = run.geometry()
            run.wait_for_picture(windowed[:2], 2)
            for change, want in (("xmodmap", (0, 0, 1280, 1024)), ("setxkbmap", windowed)):
                with self.subTest(change):
                    if change == "xmodmap":
                        x_tool(x.display, "xmodmap", "-e", "keycode 10 = Return",
                               "-e", "keycode 36 = NoSymbol")
                    else:
                        x_tool(x.display, "setxkbmap", "us")
                    # The server tells the program of the change before the key.
                    run.key("alt+Return")
                    self.assertTrue(wait_for(lambda: run.geometry() == want, timeout=5),
                                    (run.geometry(), run.proc.poll()))
            run.key("space")
            self.assert_ended(run, 0)


class KeyHeldBeforeTheFocus(RunTests):
    def test_a_key_held_when_the_window_gets_the_focus_ends_nothing(self):
        """A key pressed while another window had the focus, and held as the focus comes:
        its auto-repeat and its release are no keystrokes. The next key is."""
        with Xvfb("1280x1024x24") as x, Run(x.display) as run:
            # The focus on the root and the pointer off the window: the key goes to the root.
            root = x_tool(x.display, "xwininfo", "-root").split("Window id: ")[1].split()[0]
            x_tool(x.display, "xdotool", "mousemove", "0", "0")
            x_tool(x.display, "xdotool", "windowfocus", root)
            x_tool(x.display, "xdotool", "keydown", "a")
            try:
                time.sleep(0.3)
                x_tool(x.display, "xdotool", "windowfocus", run.window)
                # The server's auto-repeat starts 660 ms after the press.
                self.assertTrue(run.still_running_after(3 * FRAME_SECONDS))
            finally:
                x_tool(x.display, "xdotool", "keyup", "a")
            self.assertTrue(run.still_running_after(2 * FRAME_SECONDS + 0.2))
            run.key("b")
            self.assert_ended(run, 0)


class RefusedRequest(RunTests):
    def test_a_window_another_client_destroys_ends_with_the_servers_report(self):
        with Xvfb("1280x1024x24") as x, Run(x.display) as run:
            run.wait_for_picture(run.geometry()[:2], 2)
            x_tool(x.display, "xdotool", "windowclose", run.window)
            status, stdout, stderr = run.finish()
            self.assertEqual((status, stdout), (1, b""))
            self.assertRegex(stderr, rb"^X Error of failed request:  Bad(Window|Drawable) ")
            self.assertIn(b"\n  Major opcode of failed request:  ", stderr)


class SignalsWhileTheServerIsStopped(unittest.TestCase):
    def test_signals_while_the_client_waits_lose_no_connection(self):
        """Signals that come while the client waits (another process's SIGALRM, which the
        program ignores) must not read as a broken connection: while it waits for the server,
        stopped as the program makes its window's shared image, before it answers the attach;
        and while it waits in its pauses. Once the server goes on, so does the run."""
        with Xvfb("1280x1024x24") as x:
            env = preloaded(dict(program_env(x.display), BALLS_STOP_PID=str(x.proc.pid)),
                            SHMSTOP)
            with ProgramRun(env, mark_exit=True) as run:
                try:
                    self.assertTrue(wait_for(lambda: process_state(x.proc.pid) == "T",
                                             timeout=20),
                                    "the program made no shared segment")
                    time.sleep(0.2)  # waiting for the server's answer by now
                    run.signal(*[signal.SIGALRM] * 40, gap=0.01)
                    os.kill(x.proc.pid, signal.SIGCONT)
                    found = program_window(x.display, run)
                    run.signal(*[signal.SIGALRM] * 40, gap=0.02)
                    self.assertIsNone(run.proc.poll())
                    x_tool(x.display, "xdotool", "windowfocus", "--sync", found)
                    x_tool(x.display, "xdotool", "key", "space")
                    ended = run.finish()
                finally:
                    os.kill(x.proc.pid, signal.SIGCONT)
                self.assertEqual(ended, (0, b"", b""))
                self.assertTrue(run.ended_through_exit())


if __name__ == "__main__":
    main()
