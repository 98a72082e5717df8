"""The screens the window rows run on, each a display server of the harness's own, ended by its
process id: what a measurement needs of one is its clients' environment, its server's process
(whose CPU counts with the program's), the program's window size there, the first picture seen
on it from outside, the size of a process's window, and where measured full screen and a
screenshot.

XScreen is Xvfb, with the window manager of the tests where full screen is measured; the first
picture is seen by bench/first_picture (damage reports). SwayScreen is the tests' headless sway,
whose clients run as its user; the first picture is seen by bench/shot_watch (screenshots)."""
import json
import os
import re
import select
import shutil
import subprocess
import sys
import time
import unittest

from shots import MODE
from procfs import MeasurementError, clean_env

# The private X server of the end-to-end tests; no bytecode left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import NOBODY, Xvfb, as_nobody  # noqa: E402
from wayland_rig import VKBD, Sway  # noqa: E402


def window_size(screen):
    """The window the program opens on a screen of that size: the mode at the largest whole
    multiple that fits (platform/sdl/window.cpp), at least once."""
    scale = max(1, min(screen[0] // MODE[0], screen[1] // MODE[1]))
    return MODE[0] * scale, MODE[1] * scale


class Watcher:
    """A watcher of the first picture (`argv`: bench/first_picture or bench/shot_watch),
    started and ready (its watch in place) before the measured program starts. Its answer is
    a monotonic time in ns, then figures of its own."""

    def __init__(self, argv, env):
        self.name = os.path.basename(argv[0])
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.figures = []
        ready, _, _ = select.select([self.proc.stdout], [], [], 10)
        if not ready or self.proc.stdout.readline().strip() != "ready":
            self.proc.kill()
            _, err = self.proc.communicate()
            raise MeasurementError(f"{self.name} did not start: {err.strip()}")

    def seen_ns(self, timeout=15):
        """The monotonic time at which the screen was seen to show the frame."""
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.communicate()
            raise MeasurementError(f"{self.name}: no answer")
        if self.proc.returncode != 0 or not out.split():
            raise MeasurementError(f"{self.name}: "
                                   f"{err.strip() or 'status %d' % self.proc.returncode}")
        self.figures = [int(v) for v in out.split()]
        return self.figures[0]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()


def first_picture_argv(build, size, ball_pixels=None, timeout_ms=10000):
    return [os.path.join(build, "first_picture"), str(size[0]), str(size[1]),
            str(timeout_ms)] + ([] if ball_pixels is None else [str(ball_pixels)])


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


def window_sizes_in_tree(tree):
    """The (width, height) of each window that `xwininfo -root -tree` lists below the root."""
    sizes = re.finditer(r"\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+", tree)
    return {(int(m[1]), int(m[2])) for m in sizes}


class XScreen:
    """Xvfb with one screen of `size` (width, height) at 24 bits, and the window manager when
    `window_manager`."""
    kind = "X11"
    server = "X"
    prefix = ()     # the program runs as the harness's user
    uid = None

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
        return Watcher(first_picture_argv(build, size or self.window_size, ball_pixels),
                       self.env())

    def window_sizes(self):
        """The sizes of every window below the root, from the server (xwininfo's tree)."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env(),
                              capture_output=True, text=True, timeout=20).stdout
        return window_sizes_in_tree(tree)

    def window_of(self, run):
        """The size of the run's window: the row's window size when a window of that size is
        there (the first picture was seen in one), else the largest window's."""
        sizes = self.window_sizes()
        if tuple(self.window_size) in sizes:
            return tuple(self.window_size)
        return max(sizes, key=lambda s: s[0] * s[1], default=(0, 0))

    def covered(self):
        """True when a window covers the whole screen."""
        return self.size in self.window_sizes()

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


def windows_of(tree, pid):
    """The windows of process `pid` in sway's tree (get_tree), whatever their app id."""
    found = []

    def walk(node):
        if node.get("pid") == pid and node.get("type") in ("con", "floating_con"):
            found.append(node)
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child)
    walk(tree)
    return found


def centred(outer, inner):
    """Where a window of size `inner` is placed on an output of size `outer` when centred."""
    return (outer[0] - inner[0]) // 2, (outer[1] - inner[1]) // 2


class SwayScreen:
    """The tests' headless sway with one output of `size` (scale 1), every window floating and
    so centred; its clients run as its user (uid 65534 when the bench runs as root, since sway
    refuses root). A keyboard stays on its seat, as on a desktop, where the tests' build has
    their virtual keyboard (vkbd): a seat without one wakes the program for what it sends."""
    kind = "Wayland"
    server = "sway"

    def __init__(self, size):
        self.size = tuple(size)
        self.window_size = window_size(self.size)
        try:
            self.sway = Sway(mode=self.size)
        except (unittest.SkipTest, AssertionError) as e:
            raise MeasurementError(f"headless sway: {e}")
        self.uid = self.sway.uid
        self.prefix = tuple(self.sway.command([]))
        self.keyboard = self.sway.keyboard_held("us") if os.path.exists(VKBD) else None
        self.server_pid = self.sway.proc.pid
        self.place = centred(self.size, self.window_size)

    def label(self):
        w, h = self.window_size
        return f"{w} x {h} window ({self.size[0]} x {self.size[1]} output)"

    def env(self):
        return self.sway.client_env()

    def watch_first_picture(self, build, size=None, ball_pixels=None, timeout_ms=10000):
        w, h = size or self.window_size
        x, y = centred(self.size, (w, h))
        argv = [os.path.join(build, "shot_watch"), str(w), str(h), str(x), str(y),
                str(timeout_ms)] + ([] if ball_pixels is None else [str(ball_pixels)])
        return Watcher(argv, self.env())

    def window_of(self, run):
        """The size of the run's window as the compositor has it; its place must be where the
        screenshots looked."""
        nodes = windows_of(json.loads(self.sway.msg(kind="get_tree")), run.proc.pid)
        if not nodes:
            raise MeasurementError(f"{run.name}: no window of process {run.proc.pid} on sway")
        x, y, w, h = self.sway.window_rect(nodes[0])
        if (x, y) != self.place:
            raise MeasurementError(f"{run.name}: its window is at ({x}, {y}), not at "
                                   f"{self.place} where the screenshots look")
        return w, h

    def stop(self):
        if self.keyboard is not None:
            self.keyboard.kill()
            self.keyboard.wait()
        self.sway.stop()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
