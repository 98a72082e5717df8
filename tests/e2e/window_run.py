"""One run of the program in a window on an X server: started in a scratch folder, its window
found on the screen by the process id it carries, and driven from outside as a user would
(keys, the pointer, screenshots); and what the X11 tests check of such runs (how they end, the
frame on the screen, full screen and back, the shared memory of the window's image)."""
import os
import subprocess
import time
import unittest

from harness import BUILD_DIR, ENDS_WITHIN, ProgramRun, end_process, program_env, wait_for, x_tool
from pictures import BLACK, MODE_H, MODE_W, WHITE, x_screenshot

# The desktop matches a window to its menu entry and icon by the window's class: the desktop
# file's name.
DESKTOP_FILE = os.path.join(os.path.dirname(__file__), "..", "..", "dist",
                            "org.balls_authors.balls.desktop")
WINDOW_CLASS = os.path.basename(DESKTOP_FILE).removesuffix(".desktop")
XCURSOR = os.path.join(BUILD_DIR, "xcursor")


def window_manager(display, argv, env=None, timeout=20):
    """Starts the window manager `argv` on `display` (with `env`, the display's own when
    none), its output dropped, and waits until it names itself on the root window
    (_NET_SUPPORTING_WM_CHECK): its process. Fails, having ended it, when it does not within
    `timeout` seconds."""
    proc = subprocess.Popen(argv, env=env if env is not None else program_env(display),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    if not wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in x_tool(
            display, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK"), timeout=timeout):
        end_process(proc, 10)
        raise AssertionError(f"the window manager {argv[0]} did not start")
    return proc


def program_window(display, run, mapped=True, timeout=30):
    """The id of the window of `run` (a harness.ProgramRun) on `display`, found by the process
    id the window carries, once it is there and, unless told otherwise, mapped. Fails, saying
    which, when the run ends first or no window comes within `timeout` seconds."""
    search = ["xdotool", "search", *(["--onlyvisible"] if mapped else []), "--pid",
              str(run.proc.pid)]

    def found():
        if run.has_ended():
            return "ended"
        listed = subprocess.run(search, env=program_env(display), capture_output=True,
                                text=True, timeout=timeout).stdout.split()
        return listed[0] if listed else None

    window = wait_for(found, timeout)
    if window == "ended":
        raise AssertionError("the program ended before its window showed")
    if window is None:
        raise AssertionError(f"no window appeared within {timeout} s")
    return window


class Run(ProgramRun):
    """One run of the program (harness.ProgramRun: `start` holds its other options, such as
    another `command`) with no terminal: console text goes to standard error. Waits until its
    window is on the screen, within `window_timeout` seconds, and gives it the pointer and the
    focus. With `mark_exit` (not for a program of another machine, whose loader cannot take
    this one's library) it can tell whether the program got to its own end."""

    def __init__(self, display, env=None, mark_exit=True, window_timeout=30, **start):
        self.display = display
        super().__init__(env if env is not None else program_env(display), mark_exit=mark_exit,
                         **start)
        try:
            self.window = program_window(display, self, timeout=window_timeout)
            # Keys go to the window under the pointer and with the focus.
            x, y, w, h = self.geometry()
            x_tool(display, "xdotool", "mousemove", str(x + w // 2), str(y + h // 2))
            x_tool(display, "xdotool", "windowfocus", self.window)
        except BaseException:
            self.close()
            raise

    def geometry(self):
        """The client area: x, y, width, height on the screen."""
        info = {}
        for line in x_tool(self.display, "xwininfo", "-id", self.window).splitlines():
            key, _, value = line.strip().partition(":")
            info[key] = value.strip()
        return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                int(info["Width"]), int(info["Height"]))

    def key(self, *keys):
        x_tool(self.display, "xdotool", "key", *keys)

    def cursor_shows(self):
        """True when the mouse cursor over the window has visible pixels."""
        return int(x_tool(self.display, XCURSOR)) > 0

    def wait_for_picture(self, origin, scale):
        """Polls the screen until the frame's top-left corner shows at its scaled place."""
        x, y = origin[0] + scale, origin[1] + scale
        shot = wait_for(lambda: (s := x_screenshot(self.display)).pixel(x, y) == WHITE and s,
                        timeout=10, interval=0.1)
        if not shot:
            raise AssertionError(f"the frame never showed at ({x}, {y})")
        return shot


class Segment:
    """A System V shared memory segment as /proc/sysvipc/shm lists it."""

    def __init__(self, fields):
        self.shmid, mode, self.size = int(fields[1]), int(fields[2], 8), int(fields[3])
        self.creator, self.attached = int(fields[4]), int(fields[6])
        self.marked = bool(mode & 0o1000)  # for removal, once nothing holds it

    def __repr__(self):
        return f"segment {self.shmid}: {self.size} bytes, {self.attached} attached, " \
               f"{'marked' if self.marked else 'not marked'} for removal"


def segments_of(pid):
    """The shared memory segments the process `pid` made that are still on the system."""
    with open("/proc/sysvipc/shm") as table:
        rows = [line.split() for line in table.readlines()[1:]]
    return [Segment(row) for row in rows if int(row[4]) == pid]


class RunTests(unittest.TestCase):
    def assert_ended(self, run, status, console=b"", within=ENDS_WITHIN):
        """The run ends soon, by its own end (not the watchdog's, which gives the same status
        a little later), with `status`, `console` on standard error, an empty log.txt."""
        start = time.monotonic()
        returncode, stdout, stderr = run.finish()
        elapsed = time.monotonic() - start
        self.assertEqual((returncode, stdout, stderr), (status, b"", console))
        self.assertTrue(run.ended_through_exit(), "the watchdog ended it")
        self.assertLess(elapsed, within, "the loop should end at the end of this frame")
        self.assertEqual(os.path.getsize(run.scratch.file("log.txt")), 0)

    def assert_full_screen_then_back(self, run, windowed):
        """On a 1280 x 1024 screen in full screen: the picture twice the mode, centred, black
        bars above and below, no cursor. Then Alt+Enter brings back the window as it was, and
        the cursor with it."""
        shot = run.wait_for_picture((0, 32), 2)
        self.assert_frame(shot, (0, 32), 2)
        for y in (0, 31, 992, 1023):
            self.assertEqual(shot.pixel(640, y), BLACK, y)
        self.assertFalse(run.cursor_shows(), "the cursor is hidden in full screen")
        run.key("alt+KP_Enter")
        self.assertTrue(wait_for(lambda: run.geometry() == windowed, timeout=5),
                        run.geometry())
        self.assertTrue(wait_for(run.cursor_shows, timeout=5), "and shown again after")

    def assert_frame(self, shot, origin, scale):
        """The white frame one mode pixel inside the picture at `origin`, `scale` times, with
        black on both sides of each line."""
        ox, oy = origin

        def at(mx, my):
            # Every screen pixel of the mode pixel (mx, my) must agree.
            colors = {shot.pixel(ox + mx * scale + dx, oy + my * scale + dy)
                      for dx in range(scale) for dy in range(scale)}
            self.assertEqual(len(colors), 1, (mx, my, colors))
            return colors.pop()

        right, bottom = MODE_W - 2, MODE_H - 2
        for mx in (1, 2, 100, 320, 637, right):
            self.assertEqual(at(mx, 1), WHITE, ("top", mx))
            self.assertEqual(at(mx, bottom), WHITE, ("bottom", mx))
            self.assertEqual(at(mx, 0), BLACK, ("above top", mx))
            self.assertEqual(at(mx, MODE_H - 1), BLACK, ("below bottom", mx))
        for my in (1, 2, 240, 477, bottom):
            self.assertEqual(at(1, my), WHITE, ("left", my))
            self.assertEqual(at(right, my), WHITE, ("right", my))
            self.assertEqual(at(0, my), BLACK, ("left of left", my))
            self.assertEqual(at(MODE_W - 1, my), BLACK, ("right of right", my))
        self.assertEqual(at(2, 2), BLACK, "inside the corner")
