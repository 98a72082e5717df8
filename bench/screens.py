"""The screens the window rows run on, each a display server of the harness's own, ended by its
process id: what a measurement needs of one is its clients' environment, its server's process
(whose CPU counts with the program's), the program's window size there, the first picture seen
on it from outside, a full-screen toggle and a screenshot.

XScreen is Xvfb, with the window manager of the tests where full screen is measured. A
Wayland compositor with a screenshot watcher fits the same shape."""
import os
import select
import shutil
import subprocess
import sys
import time

from shots import MODE
from procfs import MeasurementError, clean_env

# The private X server of the end-to-end tests; no bytecode left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Xvfb  # noqa: E402


def window_size(screen):
    """The window the program opens on a screen of that size: the mode at the largest whole
    multiple that fits (platform/sdl/window.cpp), at least once."""
    scale = max(1, min(screen[0] // MODE[0], screen[1] // MODE[1]))
    return MODE[0] * scale, MODE[1] * scale


class FirstPicture:
    """bench/first_picture watching an X screen for a window of `size` that shows the frame.
    Started and ready (its watch in place) before the measured program starts."""

    def __init__(self, build, env, size, ball_pixels=None, timeout_ms=10000):
        argv = [os.path.join(build, "first_picture"), str(size[0]), str(size[1]),
                str(timeout_ms)] + ([] if ball_pixels is None else [str(ball_pixels)])
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], 10)
        if not ready or self.proc.stdout.readline().strip() != "ready":
            self.proc.kill()
            _, err = self.proc.communicate()
            raise MeasurementError(f"first_picture did not start: {err.strip()}")

    def seen_ns(self, timeout=15):
        """The monotonic time of the damage report after which the screen showed the frame."""
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.communicate()
            raise MeasurementError("first_picture: no answer")
        if self.proc.returncode != 0 or not out.split():
            raise MeasurementError(f"first_picture: {err.strip() or 'status %d' % self.proc.returncode}")
        return int(out.split()[0])

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()


class WindowManager:
    """The window manager of the full-screen tests on the X display `display`."""

    def __init__(self, display):
        if shutil.which("evilwm") is None:
            raise MeasurementError("evilwm is not installed")
        env = clean_env(display)
        # The server's built-in "fixed" font: a bare machine has no font packages.
        self.proc = subprocess.Popen(["evilwm", "-fn", "fixed"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while "_NET_SUPPORTING_WM_CHECK(WINDOW)" not in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                capture_output=True, text=True, timeout=10).stdout:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.stop()
                raise MeasurementError("the window manager did not start")
            time.sleep(0.05)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)


class XScreen:
    """Xvfb with one screen of `size` (width, height) at 24 bits, and the window manager when
    `window_manager`."""
    kind = "X11"

    def __init__(self, size, window_manager=False):
        self.size = tuple(size)
        self.window_size = window_size(self.size)
        self.x = Xvfb("%dx%dx24" % self.size)
        self.wm = None
        try:
            if window_manager:
                self.wm = WindowManager(self.x.display)
        except BaseException:
            self.x.stop()
            raise
        self.server_pid = self.x.proc.pid

    def label(self):
        w, h = self.window_size
        return f"{w} x {h} window ({self.size[0]} x {self.size[1]} screen)"

    def env(self):
        return clean_env(self.x.display)

    def watch_first_picture(self, build, size=None, ball_pixels=None):
        return FirstPicture(build, self.env(), size or self.window_size, ball_pixels)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env(), capture_output=True,
                              text=True, timeout=20)

    def toggle_full_screen(self, pid):
        """Types Alt+Enter into the window of process `pid`."""
        found = self.xdotool("search", "--sync", "--onlyvisible", "--pid", str(pid))
        if not found.stdout.split():
            raise MeasurementError(f"full screen: no window of process {pid}")
        window = found.stdout.split()[0]
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "alt+Return")

    def screenshot(self, path):
        taken = subprocess.run(["import", "-display", self.x.display, "-window", "root", path],
                               capture_output=True, timeout=30)
        if taken.returncode != 0:
            raise MeasurementError(f"no screenshot: {taken.stderr.decode(errors='replace')}")

    def stop(self):
        if self.wm is not None:
            self.wm.stop()
        self.x.stop()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
