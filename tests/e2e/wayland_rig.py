"""Wayland compositors for the end-to-end tests, each on a runtime folder of its own and ended
by its process id: headless sway (its pixman renderer, no display hardware), run with the
program as the test's own user, or as an unprivileged one when the test runs as root (sway
refuses root), and weston on its X11 backend inside a private Xvfb. Also the program's runs on
them, the keyboard with a real layout (vkbd), and finding the picture in a screenshot."""
import json
import math
import os
import shutil
import subprocess
import tempfile
import time

from harness import (BALLS, BUILD_DIR, NOBODY, ProgramRun, ScratchDir, Xvfb, as_nobody,
                     end_process, wait_for)
from pictures import MODE_H, MODE_W, WHITE, decoded, x_screenshot

OUTPUT = "HEADLESS-1"
VKBD = os.path.join(BUILD_DIR, "vkbd")
APP_ID = "org.balls_authors.balls"
BACKGROUND = (0x20, 0x40, 0x60)  # weston's desktop, a colour the picture does not have
TITLE = "balls"


def as_user(uid, command):
    """`command` as user `uid`: the test's own user when None."""
    return as_nobody(command) if uid is not None else list(command)


def need(*tools):
    for tool in tools:
        if shutil.which(tool) is None:
            raise AssertionError(f"{tool} is needed for the Wayland tests (make deps-test)")


def fit(width, height):
    """The largest whole multiple of the mode within width x height, once at least."""
    return max(1, min(width // MODE_W, height // MODE_H))


def device(start, length, scale):
    """Surface units start..start+length as the compositor rounds them to device pixels."""
    def rounded(v):
        return math.floor(v * scale + 0.5)
    return rounded(start), rounded(start + length) - rounded(start)


def find_picture(shot, area=None):
    """Where the picture is in a screenshot, or in `area` (x, y, width, height) of it, by its
    white frame one mode pixel inside the edge: (left, top, times), or None when no frame
    shows."""
    ax, ay, aw, ah = area or (0, 0, shot.width, shot.height)
    white = bytes(WHITE)
    line = white * (MODE_W - 2)
    for y in range(max(0, ay), min(shot.height, ay + ah)):
        start = (y * shot.width + max(0, ax)) * 3
        row = shot.rgb[start:(y * shot.width + min(shot.width, ax + aw)) * 3]
        at = row.find(line)
        while at >= 0 and at % 3 != 0:
            at = row.find(line, at + 1)
        if at < 0:
            continue
        x0 = max(0, ax) + at // 3
        x1 = x0
        while x1 < shot.width and shot.pixel(x1, y) == WHITE:
            x1 += 1
        times = round((x1 - x0) / (MODE_W - 2))
        if times >= 1 and (x1 - x0) == (MODE_W - 2) * times:
            return x0 - times, y - times, times
    return None


class Compositor:
    """What both rigs share: a home with a private runtime folder, the compositor's process,
    and the environment of a client on it."""
    uid = None

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="balls-wayland-")
        os.chmod(self.home, 0o755)
        self.runtime = os.path.join(self.home, "run")
        os.mkdir(self.runtime, 0o700)
        self.proc = None
        self.socket = "wayland-1"

    def wait_ready(self, paths):
        ready = wait_for(lambda: self.proc.poll() is None and all(
            os.path.exists(os.path.join(self.runtime, p)) for p in paths), timeout=20)
        if not ready:
            self.stop()
            raise AssertionError(f"{type(self).__name__} did not start")

    def client_env(self, **extra):
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "LC_ALL": "C.UTF-8",
               "XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": self.socket}
        # The sanitizer build's settings, as the Makefile gives them.
        env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")})
        env.update(extra)
        return env

    def command(self, argv):
        return list(argv)

    def kill(self):
        """Ends the compositor at once, as a crash would."""
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def stop(self):
        if self.proc is not None:
            end_process(self.proc, 10)
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Sway(Compositor):
    """Headless sway as the test's user (uid 65534 when that is root), one output of `mode`
    device pixels at `scale`, and the `more` outputs ((mode, scale) each) to its right; windows
    float unless `tiled`; `rules` are more lines of its configuration."""

    def __init__(self, mode=(1024, 768), scale=1, tiled=False, more=(), rules=()):
        self.uid = NOBODY if os.geteuid() == 0 else None
        need("sway", "grim", "wtype", "swaymsg", *(["setpriv"] if self.uid else []))
        super().__init__()
        self.scale = scale
        config = os.path.join(self.home, "config")
        outputs, x = [], 0
        for i, (size, factor) in enumerate([(mode, scale), *more]):
            outputs.append(f"output HEADLESS-{i + 1} resolution {size[0]}x{size[1]} "
                           f"position {x} 0 scale {factor}\n")
            x += math.ceil(size[0] / factor)
        self.outputs = [(mode, scale), *more]
        with open(config, "w") as f:
            f.write("xwayland disable\n" + "".join(outputs) + "default_border none\n" +
                    ("" if tiled else 'for_window [title=".*"] floating enable\n') +
                    "".join(rule + "\n" for rule in rules))
        if self.uid is not None:
            for path in (self.home, self.runtime, config):
                os.chown(path, self.uid, self.uid)
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman", "WLR_HEADLESS_OUTPUTS": str(1 + len(more))}
        self.proc = subprocess.Popen(self.command(["sway", "-c", config]), env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        owner = os.geteuid() if self.uid is None else self.uid
        self.ipc = os.path.join(self.runtime, f"sway-ipc.{owner}.{self.proc.pid}.sock")
        self.wait_ready([self.socket, os.path.basename(self.ipc)])

    def command(self, argv):
        return as_user(self.uid, argv)

    def set_scale(self, scale):
        self.msg("output", OUTPUT, "scale", str(scale))
        self.scale = scale

    def msg(self, *command, kind=None):
        args = ["swaymsg", "-s", self.ipc] + (["-t", kind] if kind else []) + list(command)
        return subprocess.run(args, env=self.client_env(), capture_output=True, check=True,
                              text=True, timeout=10).stdout

    def windows(self, pid=None):
        """The program's windows (sway's tree nodes), of process `pid` if given."""
        found = []

        def walk(node):
            if node.get("pid") and node.get("app_id") == APP_ID and pid in (None, node["pid"]):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.msg(kind="get_tree")))
        return found

    def window_rect(self, node):
        """A window's place on the output in device pixels: x, y, width, height."""
        r = node["rect"]
        x, w = device(r["x"], r["width"], self.scale)
        y, h = device(r["y"], r["height"], self.scale)
        return x, y, w, h

    def screenshot(self, output=None):
        """The whole layout, or output number `output` (from 0) alone, in device pixels."""
        only = [] if output is None else ["-o", f"HEADLESS-{output + 1}"]
        return decoded(subprocess.run(["grim", *only, "-"], env=self.client_env(),
                                      capture_output=True, check=True, timeout=20).stdout)

    def key(self, name):
        # Without the delay the key arrives before the client knows the new virtual keyboard.
        subprocess.run(["wtype", "-s", "300", "-k", name], env=self.client_env(), check=True,
                       capture_output=True, timeout=20)

    def vkbd(self, layout, *items, keymap_wait=None):
        """Keys through a keyboard with a real layout (see vkbd.c for the items)."""
        wait = [] if keymap_wait is None else [f"--keymap-wait={keymap_wait}"]
        subprocess.run(self.command([VKBD, *wait, layout, *items]), env=self.client_env(),
                       check=True, capture_output=True, timeout=30)

    def keyboard_held(self, layout):
        """A keyboard that stays on the seat, doing nothing, until its process is ended: the
        seat has a keyboard before any other comes and goes."""
        held = subprocess.Popen(self.command([VKBD, layout, "@3600000"]), env=self.client_env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        time.sleep(0.5)  # its keymap sent
        return held

    def window_shown(self, run):
        nodes = self.windows(run.proc.pid)
        return self.window_rect(nodes[0]) if nodes else None


class Weston(Compositor):
    """weston on its X11 backend, one output of 1920 x 1080 device pixels at `scale`, inside a
    private Xvfb of that size: the screenshots and the pointer are the Xvfb's. (The backend
    takes its size in surface units: --width=1920 at --scale=2 would be an output of 3840 x
    2160 pixels, three quarters of it off the Xvfb's screen.)"""

    def __init__(self, scale=1):
        need("weston", "Xvfb", "xdotool", "import")
        super().__init__()
        self.scale = scale
        self.x = Xvfb("1920x1080x24")
        # No panel: the shell places a window anywhere on the output, and one as tall as the
        # output at scale 2 could otherwise have its frame under the panel.
        config = os.path.join(self.home, "weston.ini")
        with open(config, "w") as f:
            f.write("[shell]\npanel-position=none\nbackground-color=0xff%02x%02x%02x\n" %
                    BACKGROUND)
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
               "DISPLAY": self.x.display}
        self.log = os.path.join(self.home, "weston.log")
        self.proc = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", f"--width={1920 // scale}",
             f"--height={1080 // scale}", f"--scale={scale}", f"--socket={self.socket}",
             f"--config={config}", f"--log={self.log}", "--use-pixman", "--idle-time=0"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.wait_ready([self.socket])
        # The desktop is up once its shell has drawn the background (away from the corner
        # where weston's cursor starts).
        if not wait_for(lambda: self.screenshot().pixel(1919, 1079) == BACKGROUND, timeout=20,
                        interval=0.1):
            with open(self.log, errors="replace") as f:
                log = f.read()[-1500:]
            self.stop()
            raise AssertionError(f"weston's desktop never showed:\n{log}")
        # The backend moves its pointer by the X pointer's moves from the first one it sees,
        # starting in the corner: both are put there, so that they stay together.
        self.xdotool("mousemove", "1", "1")
        self.xdotool("mousemove", "0", "0")

    def stop(self):
        super().stop()
        self.x.stop()

    def screenshot(self):
        return x_screenshot(self.x.display)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env={"PATH": "/usr/bin:/bin",
                                                "DISPLAY": self.x.display},
                       check=True, capture_output=True, timeout=20)

    def window_shown(self, run):
        return find_picture(self.screenshot())


class WaylandRun(ProgramRun):
    """One run of the program on `compositor` (harness.ProgramRun), as the compositor's user,
    in a scratch folder of its own; waits until its window shows unless told not to. With
    `log` (a file), its standard error goes there: a protocol log is more than a pipe holds.
    `preexec` runs in the child before the program (to set its limits, say)."""

    def __init__(self, compositor, wait=True, log=None, preexec=None, **env):
        self.compositor = compositor
        scratch = ScratchDir()
        if compositor.uid is not None:
            for name in (scratch.path, scratch.file("EGAVGA.DRV")):
                os.chown(name, compositor.uid, compositor.uid)
        super().__init__(compositor.client_env(**env), command=compositor.command([BALLS]),
                         scratch=scratch, stderr=log if log is not None else subprocess.PIPE,
                         preexec=preexec)
        self.shown = None
        if wait:
            self.shown = wait_for(lambda: compositor.window_shown(self), timeout=20, interval=0.1)
            if not self.shown:
                self.close()
                raise AssertionError("no window appeared")
