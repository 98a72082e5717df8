"""The Wayland rows' measurements: on the tests' headless sway (wlroots' headless backend, its
pixman renderer), the program's own Wayland client and the yardstick through SDL's Wayland
driver, both at the same window size, in the same alternating window runs as on X11
(window_runs.py), and beside them the idle compositor alone."""
import os
import subprocess
import time

from procfs import MeasurementError, cpu_ns
from runs import FRAMES
from probe import FRAME_MS
from screens import NOBODY, SwayScreen, as_nobody
from window_runs import compare_windows

# The output: the program's window there is 640 x 480, as on the X11 window rows' screen.
OUTPUT = (1024, 768)


def reachable(build):
    """None when the compositor's user can run the programs in `build`, else why not."""
    reach = subprocess.run(as_nobody(["test", "-x", os.path.join(build, "balls")]),
                           capture_output=True, timeout=10)
    if reach.returncode == 0:
        return None
    return (f"uid {NOBODY} cannot run the programs in {build} (a folder on the way is not "
            f"searchable by others): build in another folder, or leave the Wayland rows out "
            f"with --no-wayland")


def idle_share(pid, seconds):
    """The share of one core process `pid` uses over `seconds` of wall time, in %."""
    t0, c0 = time.monotonic_ns(), cpu_ns(pid)
    time.sleep(seconds)
    t1, c1 = time.monotonic_ns(), cpu_ns(pid)
    return 100.0 * (c1 - c0) / (t1 - t0)


def measure_wayland(build):
    """The window runs on sway (program against the yardstick, alternated) and the idle
    compositor's own CPU over as long as a CPU measurement lasts, before any client came."""
    problem = reachable(build)
    if problem:
        raise MeasurementError(problem)
    balls, yardstick = [os.path.join(build, "balls")], [os.path.join(build, "yardstick")]
    with SwayScreen(OUTPUT) as screen:
        idle = idle_share(screen.server_pid, FRAMES * FRAME_MS / 1000)
        # SDL's Wayland driver has no window surface of its own without its GL path.
        cmp = compare_windows(build, screen, balls, [*yardstick, "--accelerated"],
                              timing=False)
    cmp["idle_server"] = idle
    return cmp
