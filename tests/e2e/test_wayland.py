"""The real program on a real Wayland compositor: headless sway (its pixman renderer, no
display hardware), run with the program as an unprivileged user in a private runtime
directory. A screenshot during a pause is the replay of its frame, pixel for pixel at output
scale 1 and as 2 x 2 squares at scale 2; a key and the compositor's close request end the run
with status 0."""
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from harness import (BALLS, ENDS_WITHIN, FRAME_SECONDS, ProgramRun, ScratchDir, gl_stack_env, main,
                     wait_for)
from pictures import (CANDIDATE_FRAMES, MODE_H, MODE_W, decoded, no_match_message, replay_screen,
                      unscaled)

NOBODY = 65534
OUTPUT = "HEADLESS-1"
CONFIG = f"""xwayland disable
output {OUTPUT} resolution 1024x768 position 0 0
default_border none
for_window [title=".*"] floating enable
"""


def as_nobody(command):
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", *command]


class Sway:
    """Headless sway on a runtime directory of its own; stopped by its process id."""

    def __init__(self, scale=1):
        if os.geteuid() != 0:
            raise unittest.SkipTest("sway refuses root, and only root can run it as another user")
        for tool in ("sway", "grim", "wtype", "swaymsg", "setpriv"):
            if shutil.which(tool) is None:
                raise AssertionError(f"{tool} is needed for the Wayland tests (make deps-test)")
        self.home = tempfile.mkdtemp(prefix="balls-sway-")
        self.runtime = os.path.join(self.home, "run")
        os.mkdir(self.runtime, 0o700)
        config = os.path.join(self.home, "config")
        with open(config, "w") as f:
            f.write(CONFIG)
        for path in (self.home, self.runtime, config):
            os.chown(path, NOBODY, NOBODY)
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
               "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_RENDERER": "pixman", "WLR_HEADLESS_OUTPUTS": "1"}
        self.proc = subprocess.Popen(as_nobody(["sway", "-c", config]), env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.ipc = os.path.join(self.runtime, f"sway-ipc.{NOBODY}.{self.proc.pid}.sock")
        ready = wait_for(lambda: all(os.path.exists(os.path.join(self.runtime, name))
                                     for name in ("wayland-1", os.path.basename(self.ipc))),
                         timeout=20)
        if not ready:
            self.stop()
            raise AssertionError("sway did not start")
        if scale != 1:
            # Set before the client starts: SDL 2.26 does not follow a change while it runs.
            self.msg("output", OUTPUT, "resolution", f"{1024 * scale}x{768 * scale}", "scale",
                     str(scale))
        self.scale = scale

    def client_env(self, **extra):
        env = {"PATH": "/usr/bin:/bin", "HOME": self.home, "LC_ALL": "C.UTF-8",
               "XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": "wayland-1",
               "SDL_VIDEODRIVER": "wayland"}
        # The sanitizer build's settings, as the Makefile gives them.
        env.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")})
        env.update(extra)
        return gl_stack_env(env)

    def msg(self, *command, kind=None):
        args = ["swaymsg", "-s", self.ipc] + (["-t", kind] if kind else []) + list(command)
        return subprocess.run(args, env=self.client_env(), capture_output=True, check=True,
                              text=True, timeout=10).stdout

    def window_rect(self):
        """The program's window in output pixels (x, y, width, height), or None."""
        def find(node):
            if node.get("name") == "balls" and node.get("pid"):
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = find(child)
                if found:
                    return found
            return None
        node = find(json.loads(self.msg(kind="get_tree")))
        if node is None:
            return None
        r = node["rect"]
        return tuple(v * self.scale for v in (r["x"], r["y"], r["width"], r["height"]))

    def screenshot(self):
        return decoded(subprocess.run(["grim", "-"], env=self.client_env(), capture_output=True,
                                      check=True, timeout=20).stdout)

    def key(self, name):
        # Without the delay the key arrives before the client knows the new virtual keyboard.
        subprocess.run(["wtype", "-s", "300", "-k", name], env=self.client_env(), check=True,
                       capture_output=True, timeout=20)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.home, ignore_errors=True)


class WaylandRun(ProgramRun):
    """One run of the program as the unprivileged user, in a scratch folder of its own."""

    def __init__(self, sway):
        self.sway = sway
        self.scratch = ScratchDir()
        for name in (self.scratch.path, self.scratch.file("EGAVGA.DRV")):
            os.chown(name, NOBODY, NOBODY)
        self.proc = subprocess.Popen(as_nobody([BALLS]), cwd=self.scratch.path,
                                     env=sway.client_env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     start_new_session=True)
        self.rect = wait_for(sway.window_rect, timeout=20)
        if self.rect is None:
            self.close()
            raise AssertionError("no window appeared")


class OnSway(unittest.TestCase):
    scale = 1

    @classmethod
    def setUpClass(cls):
        cls.sway = Sway(cls.scale)
        cls.scratch = tempfile.TemporaryDirectory(prefix="balls-replay-")
        cls.replays = {k: replay_screen(k, cls.scratch.name) for k in CANDIDATE_FRAMES}

    @classmethod
    def tearDownClass(cls):
        cls.sway.stop()
        cls.scratch.cleanup()

    def assert_ended(self, run, status):
        start = time.monotonic()
        self.assertEqual(run.finish(), (status, b"", b""))
        self.assertLess(time.monotonic() - start, ENDS_WITHIN)

    def test_screenshot_during_a_pause_is_the_replay_of_its_frame(self):
        with WaylandRun(self.sway) as run:
            x, y, w, h = run.rect
            # The window is sized in device pixels: the largest whole multiple of the mode that
            # fits the output (1024 x 768 units, `scale` device pixels each).
            times = min(1024 * self.scale // MODE_W, 768 * self.scale // MODE_H)
            self.assertEqual((w, h), (MODE_W * times, MODE_H * times))
            matched, closest = [], None
            deadline = time.monotonic() + 10
            while not matched and time.monotonic() < deadline:
                picture = unscaled(self.sway.screenshot(), (x, y), times)
                if picture is None:
                    continue  # a screenshot in the middle of a refresh, or not yet shown
                matched = [k for k, replay in self.replays.items() if replay == picture]
                closest = picture
            run.proc.send_signal(signal.SIGTERM)
            run.finish()
        if not matched:
            self.assertIsNotNone(closest, "the window never showed whole squares")
            self.fail(no_match_message(closest, self.replays))
        self.assertEqual(len(matched), 1, f"frames matching: {matched}")

    def test_a_key_ends_the_run_with_status_0(self):
        with WaylandRun(self.sway) as run:
            time.sleep(FRAME_SECONDS)
            self.sway.key("space")
            self.assert_ended(run, 0)

    def test_close_request_ends_the_run_with_status_0(self):
        with WaylandRun(self.sway) as run:
            self.sway.msg('[title="^balls$"]', "kill")
            self.assert_ended(run, 0)


class OnSwayAtScale2(OnSway):
    scale = 2


if __name__ == "__main__":
    main()
