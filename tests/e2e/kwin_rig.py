"""KDE's compositor for the end-to-end tests: kwin_wayland on its virtual backend (rendered
with the software GL there is), run as an unprivileged user with its own session bus in a
private runtime folder, each ended by its process id. Debian's kwin_wayland carries a file
capability that a sandbox may refuse to grant: a copy without it runs, as any user. Its
screenshots come from its ScreenShot2 service (desktop_bus.py speaks it from inside the session
bus), its keys from its fake input (kwinkey.c); both are granted without asking where kwin is
told so."""
import os
import shutil
import subprocess

from desktop_rig import DESKTOP_BUS, DesktopCompositor
from harness import BUILD_DIR, NOBODY, as_nobody, wait_for
from pictures import Image
from wayland_rig import find_picture, need

KWINKEY = os.path.join(BUILD_DIR, "kwinkey")
KWINSCALE = os.path.join(BUILD_DIR, "kwinscale")
# The evdev codes of the keys the tests press.
KEY_CODES = {"Alt_L": 56, "Return": 28, "space": 57, "Super_L": 125, "Shift_L": 42}


class KWin(DesktopCompositor):
    """kwin_wayland --virtual, `outputs` outputs of `mode` device pixels at `scale`, side by
    side. With `xwayland`, its X server too, for X11 clients that scale themselves (kwin's
    setting for them, at that scale): `x_display` names it."""

    def __init__(self, mode=(1920, 1080), scale=1, outputs=1, xwayland=None):
        if os.geteuid() != 0:
            raise AssertionError("the KDE tests run the compositor as another user: run as root")
        need("kwin_wayland", "dbus-daemon", "setpriv")
        super().__init__()
        self.mode = mode
        self.scale = scale
        kwin = shutil.copy("/usr/bin/kwin_wayland", self.home)  # without its capability
        helper = shutil.copy(DESKTOP_BUS, self.home)
        owned = [self.home, self.runtime, kwin, helper]
        x_server = []
        if xwayland is not None:
            config = os.path.join(self.home, ".config")
            os.mkdir(config)
            with open(os.path.join(config, "kwinrc"), "w") as f:
                f.write(f"[Xwayland]\nScale={xwayland}\n")
            owned += [config, os.path.join(config, "kwinrc")]
            # kwin starts its applications once its X server is up, with DISPLAY naming it.
            x_server = ["--xwayland", "/bin/sh -c 'echo \"$DISPLAY\" > \"$HOME/x-display\"'"]
        for name in owned:
            os.chown(name, NOBODY, NOBODY)
        bus = os.path.join(self.runtime, "bus")
        self.env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
                    "LC_ALL": "C.UTF-8", "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + bus,
                    "QT_QPA_PLATFORM": "offscreen", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
                    "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1"}
        try:
            self.spawn(["dbus-daemon", "--session", f"--address=unix:path={bus}", "--nofork",
                        "--nopidfile"])
            self.proc = self.spawn([kwin, "--virtual", "--no-lockscreen",
                                    "--no-global-shortcuts", "--socket", self.socket,
                                    "--width", str(mode[0]), "--height", str(mode[1]),
                                    "--scale", str(scale), "--output-count", str(outputs),
                                    *x_server])
            self.wait_ready(["bus", self.socket])
            self.x_display = None
            if xwayland is not None:
                told = os.path.join(self.home, "x-display")
                if not wait_for(lambda: os.path.exists(told) and open(told).read().strip(),
                                timeout=20):
                    raise AssertionError("kwin's X server never came")
                with open(told) as f:
                    self.x_display = f.read().strip()
            self.start_helper(helper)
            self.shot_path = os.path.join(self.home, "shot.bgra")
            # Up once its screenshot service answers.
            if not wait_for(lambda: "ok" in self.ask_shot(), timeout=20, interval=0.1):
                raise AssertionError(f"kwin's screenshots never came: {self.ask_shot()}")
        except BaseException:
            self.stop()
            raise

    def ask_shot(self, screen=None):
        request = {"op": "kwin_shot", "path": self.shot_path}
        return self.request(request if screen is None else {**request, "screen": screen})

    def set_scales(self, *scales):
        """The outputs' scales, in kwin's order, laid out side by side from the left."""
        subprocess.run(as_nobody([KWINSCALE, str(self.mode[0]), *map(str, scales)]),
                       env=self.client_env(), check=True, capture_output=True, timeout=20)

    def send_window_to(self, output):
        """The program's window onto output number `output` (from 0), by a script of kwin's."""
        self.script("workspace.sendClientToScreen(c, %d);" % output)

    def centre_window(self):
        """The program's window in the middle of the output it is on (kwin keeps a moved
        window where it was on the other output, maybe partly off this one)."""
        self.script("const area = workspace.clientArea(KWin.MaximizeArea, c); "
                    "const g = c.frameGeometry; "
                    "c.frameGeometry = {x: area.x + Math.floor((area.width - g.width) / 2), "
                    "y: area.y + Math.floor((area.height - g.height) / 2), "
                    "width: g.width, height: g.height};")

    def script(self, body):
        """Runs `body` in kwin for each normal window `c` (the program's alone on it)."""
        path = os.path.join(self.home, "script.js")
        with open(path, "w") as f:
            f.write("workspace.clientList().filter(c => c.normalWindow).forEach(c => {"
                    f"{body}}});\n")
        os.chown(path, NOBODY, NOBODY)
        answer = self.request({"op": "kwin_script", "path": path})
        if "error" in answer:
            raise AssertionError(f"kwin's script: {answer['error']}")

    def screenshot(self, output=None):
        """The whole workspace, or output number `output` (from 0) alone, in device pixels."""
        answer = self.ask_shot(None if output is None else f"Virtual-{output}")
        if "error" in answer:
            raise AssertionError(f"kwin's screenshot: {answer['error']}")
        width, height, stride, _ = answer["ok"]
        with open(self.shot_path, "rb") as f:
            data = f.read()
        rgb = bytearray(width * height * 3)
        for y in range(height):
            row = data[y * stride:y * stride + width * 4]
            rgb[y * width * 3:(y + 1) * width * 3:3] = row[2::4]
            rgb[y * width * 3 + 1:(y + 1) * width * 3:3] = row[1::4]
            rgb[y * width * 3 + 2:(y + 1) * width * 3:3] = row[0::4]
        return Image(width, height, bytes(rgb))

    def keys(self, *items):
        """Keys by name: NAME taps, +NAME presses, -NAME releases."""
        argv = [KWINKEY]
        for item in items:
            sign = item[0] if item[0] in "+-" else ""
            argv.append(sign + str(KEY_CODES[item.lstrip("+-")]))
        subprocess.run(as_nobody(argv), env=self.client_env(), check=True, capture_output=True,
                       timeout=20)

    def window_shown(self, run):
        return find_picture(self.screenshot())
