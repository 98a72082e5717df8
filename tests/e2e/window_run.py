"""One run of the program in a window on an X server: started in a scratch folder, found on the
screen by its window class, and driven from outside as a user would (keys, the pointer,
screenshots)."""
import os
import re
import subprocess

from harness import (BALLS, BUILD_DIR, ExitMark, ProgramRun, ScratchDir, program_env, wait_for,
                     x_tool)
from pictures import WHITE, x_screenshot

# The desktop matches a window to its menu entry and icon by the window's class: the desktop
# file's name.
DESKTOP_FILE = os.path.join(os.path.dirname(__file__), "..", "..", "dist",
                            "org.balls_authors.balls.desktop")
WINDOW_CLASS = os.path.basename(DESKTOP_FILE).removesuffix(".desktop")
XCURSOR = os.path.join(BUILD_DIR, "xcursor")


class Run(ProgramRun):
    """One run of the program (`command`: this build's) in a scratch folder, with no terminal:
    console text goes to standard error. Waits until its window is on the screen. With
    `mark_exit` (not for a program of another machine, whose loader cannot take this one's
    library) it can tell whether the program got to its own end."""

    def __init__(self, display, env=None, command=(BALLS,), mark_exit=True):
        self.display = display
        self.scratch = ScratchDir()
        env = env if env is not None else program_env(display)
        if mark_exit:
            self.exit_mark = ExitMark()
            env = self.exit_mark.env(env)
        self.proc = subprocess.Popen(list(command), cwd=self.scratch.path, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)
        try:
            found = x_tool(display, "xdotool", "search", "--sync", "--onlyvisible",
                           "--classname", f"^{re.escape(WINDOW_CLASS)}$", timeout=20)
        except subprocess.TimeoutExpired:
            self.close()
            raise AssertionError("no window appeared")
        self.window = found.split()[0]
        # Keys go to the window under the pointer and with the focus.
        x, y, w, h = self.geometry()
        x_tool(display, "xdotool", "mousemove", str(x + w // 2), str(y + h // 2))
        x_tool(display, "xdotool", "windowfocus", self.window)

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
