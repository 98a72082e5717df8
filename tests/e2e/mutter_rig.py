"""GNOME's compositor for the end-to-end tests: headless mutter with virtual monitors, run as an
unprivileged user with its own session bus, PipeWire and session manager in a private runtime
folder, each ended by its process id. Its scales are set through its display configuration,
its screenshots come from its screen cast through PipeWire, its keys from its remote desktop:
desktop_bus.py speaks those from inside the session bus."""
import os
import shutil
import time

from desktop_rig import DESKTOP_BUS, DesktopCompositor
from harness import NOBODY, wait_for
from pictures import Image
from wayland_rig import find_picture, need

# The keysyms the tests press.
KEYSYMS = {"Alt_L": 0xFFE9, "Return": 0xFF0D, "space": 0x20, "Super_L": 0xFFEB,
           "Shift_L": 0xFFE1, "Left": 0xFF51, "Right": 0xFF53, "Escape": 0xFF1B,
           "F8": 0xFFC5}


class Mutter(DesktopCompositor):
    """mutter --headless with `monitors` virtual monitors of `mode` device pixels, laid out in
    device pixels (its default) unless `logical`, which lets it take fractional scales."""

    def __init__(self, mode=(1920, 1080), monitors=1, logical=False):
        if os.geteuid() != 0:
            raise AssertionError("the GNOME tests run the compositor as another user: run as root")
        need("mutter", "dbus-daemon", "pipewire", "wireplumber", "gst-launch-1.0", "setpriv")
        super().__init__()
        self.mode = mode
        settings = os.path.join(self.home, "config", "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write("[org/gnome/mutter]\nexperimental-features=" +
                    ("['scale-monitor-framebuffer']\n" if logical else "@as []\n"))
        # Where the compositor's user can read it, wherever the checkout is.
        helper = shutil.copy(DESKTOP_BUS, self.home)
        for root, dirs, files in os.walk(self.home):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.chown(name, NOBODY, NOBODY)
        self.bus_path = os.path.join(self.runtime, "bus")
        self.env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
                    "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
                    "GSETTINGS_BACKEND": "keyfile", "LC_ALL": "C.UTF-8",
                    "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + self.bus_path}
        try:
            self.spawn(["dbus-daemon", "--session", f"--address=unix:path={self.bus_path}",
                        "--nofork", "--nopidfile"])
            self.wait_for_paths(["bus"])
            self.spawn(["pipewire"])
            self.wait_for_paths(["pipewire-0"])
            self.spawn(["wireplumber"])
            monitor_args = [a for _ in range(monitors)
                            for a in ("--virtual-monitor", f"{mode[0]}x{mode[1]}")]
            self.proc = self.spawn(["mutter", "--headless", "--wayland", "--no-x11",
                                    "--wayland-display", self.socket, *monitor_args])
            self.wait_ready([self.socket])
            self.start_helper(helper)
            self.layout = self.ask("state")
        except BaseException:
            self.stop()
            raise
        self.started = False
        self.shot_path = os.path.join(self.home, "shot.rgb")

    def wait_for_paths(self, names):
        if not wait_for(lambda: all(os.path.exists(os.path.join(self.runtime, n))
                                    for n in names), timeout=20):
            raise AssertionError(f"{names} never came")

    def ask(self, op, **args):
        answer = self.request({"op": op, **args})
        if "error" in answer:
            raise AssertionError(f"mutter's {op}: {answer['error']}")
        return answer["ok"]

    def set_scales(self, *scales):
        """The monitors' scales, before the screenshots start (a screen cast records the
        monitors as they were when it started)."""
        self.layout = self.ask("monitors", scales=list(scales))
        return self.layout

    def start_session(self):
        """The screen cast and remote desktop, once: a modifier tapped first, since the
        window hears of the new keyboard only with its first key."""
        if not self.started:
            self.ask("start")
            self.started = True
            self.ask("key", keysym=KEYSYMS["Shift_L"], down=True)
            self.ask("key", keysym=KEYSYMS["Shift_L"], down=False)
            time.sleep(0.3)

    def screenshot(self, monitor=0):
        self.start_session()
        width, height = self.ask("shot", monitor=monitor, path=self.shot_path)
        with open(self.shot_path, "rb") as f:
            return Image(width, height, f.read())

    def keys(self, *items):
        """Keys by keysym name: NAME taps, +NAME presses, -NAME releases."""
        self.start_session()
        for item in items:
            name = item.lstrip("+-")
            for down in ((True,) if item[0] == "+" else (False,) if item[0] == "-"
                         else (True, False)):
                self.ask("key", keysym=KEYSYMS[name], down=down)

    def window_shown(self, run, monitor=0):
        return find_picture(self.screenshot(monitor))
