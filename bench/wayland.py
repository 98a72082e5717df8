"""Wayland, for now as diagnostics: headless sway (wlroots' headless backend, the pixman
renderer) as an unprivileged user, and on it the program and the yardstick's presenting
paths, each with its peak memory, the GL libraries it maps and whether its picture is on the
screen. The rows with targets (CPU and memory against the yardstick and the X11 window, the
first picture from screenshots) come with the native Wayland client; a Sway screen then takes
the shape of screens.XScreen and the window rows run on it unchanged."""
import glob
import os
import shutil
import subprocess
import tempfile
import time

from shots import read_ppm
from procfs import MeasurementError
from runs import Run, Scratch, yardstick_path

NOBODY = 65534             # sway refuses to run as root

SWAY_CONFIG = """xwayland disable
output HEADLESS-1 resolution 1024x768 position 0 0
default_border none
for_window [title=".*"] floating enable
"""
AS_NOBODY = ("setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups")


class Sway:
    """Headless sway as an unprivileged user, in a runtime folder of its own, ended by its id."""

    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="balls-bench-run-")
        os.chown(self.runtime, NOBODY, NOBODY)
        os.chmod(self.runtime, 0o700)
        config = os.path.join(self.runtime, "sway.conf")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG)
        os.chown(config, NOBODY, NOBODY)
        self.base_env = {"PATH": "/usr/bin:/bin", "HOME": self.runtime,
                         "XDG_RUNTIME_DIR": self.runtime, "LC_ALL": "C.UTF-8"}
        env = dict(self.base_env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS="1")
        self.log = open(os.path.join(self.runtime, "sway.log"), "w+b")
        self.proc = subprocess.Popen([*AS_NOBODY, "sway", "-c", config], env=env,
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 10
        self.socket = None
        while True:
            sockets = [p for p in glob.glob(os.path.join(self.runtime, "wayland-*"))
                       if not p.endswith(".lock")]
            ipc = glob.glob(os.path.join(self.runtime, f"sway-ipc.*.{self.proc.pid}.sock"))
            if sockets and ipc:
                self.socket = os.path.basename(sockets[0])
                break
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.log.seek(0)
                text = self.log.read().decode(errors="replace")[-500:]
                self.stop()
                raise MeasurementError(f"sway did not start: {text}")
            time.sleep(0.05)

    def client_env(self):
        return dict(self.base_env, WAYLAND_DISPLAY=self.socket, SDL_VIDEODRIVER="wayland")

    def white_pixels(self, path):
        """Takes a screenshot of the output; the number of white pixels on it."""
        taken = subprocess.run(["grim", "-t", "ppm", path], env=self.client_env(),
                               capture_output=True, timeout=20)
        if taken.returncode != 0:
            raise MeasurementError(f"grim: {taken.stderr.decode(errors='replace')}")
        with open(path, "rb") as f:
            _, _, rgb = read_ppm(f.read())
        return sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] == b"\xff\xff\xff")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def measure_wayland(build):
    """Peak memory of the program and of the yardstick's presenting paths on headless sway,
    each with whether its picture is on the screen. A list of (label, figures)."""
    if shutil.which("sway") is None or shutil.which("grim") is None:
        raise MeasurementError("sway and grim are needed for the Wayland figures")
    programs = [("balls", [os.path.join(build, "balls")]),
                ("yardstick, SDL's window surface", [os.path.join(build, "yardstick"),
                                                     "--accelerated"]),
                ("yardstick, software renderer", [os.path.join(build, "yardstick"),
                                                  "--accelerated", "--renderer", "software"]),
                ("yardstick, opengles2 renderer", [os.path.join(build, "yardstick"),
                                                   "--renderer", "opengles2"])]
    reach = subprocess.run([*AS_NOBODY, "test", "-x", os.path.join(build, "balls")],
                           capture_output=True, timeout=10)
    if reach.returncode != 0:
        raise MeasurementError(f"uid {NOBODY} cannot run the programs in {build} (a folder on "
                               f"the way is not searchable by others): build in another "
                               f"folder, or leave the Wayland rows out with --no-wayland")
    results = []
    with Sway() as sway:
        for label, argv in programs:
            with Scratch(build, uid=NOBODY) as cwd:
                run = Run(build, argv, sway.client_env(), cwd, prefix=AS_NOBODY, uid=NOBODY)
                figures = {"picture": False, "white": 0}
                try:
                    try:
                        frames = run.wait_frames(2, 10)
                        figures["size"] = frames[1][2:4]
                        run.sleep_into_pause(run.wait_frames(3, 5)[-1])
                        figures["white"] = sway.white_pixels(os.path.join(cwd, "shot.ppm"))
                        # The frame alone is 2 232 white pixels at 1x.
                        figures["picture"] = figures["white"] >= 2000
                    except MeasurementError as e:
                        figures["error"] = str(e).splitlines()[0][:100]
                finally:
                    status = run.stop()
                figures.update(peak=run.peak_mb, gl=run.gl, status=status,
                               path=yardstick_path(run.stderr_text()))
                results.append((label, figures))
    return results
