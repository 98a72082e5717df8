"""The Wayland rows' measurements: on the tests' headless sway (wlroots' headless backend, its
pixman renderer), the program's own Wayland client and the yardstick through SDL's Wayland
driver, and beside them the program's own X11 window on an Xvfb of the same size, all in the
same alternating rounds (window_runs.py). Both servers run throughout, and each run reads the
other server's CPU at the same moments as its own: that is the other server's idle cost in
that round."""
import os
import subprocess

from procfs import MeasurementError
from screens import NOBODY, SwayScreen, XScreen, as_nobody
from window_runs import RUNS, alternate, measure_window_run

# The output: the program's window there is 640 x 480, as on the X11 window rows' screen.
OUTPUT = (1024, 768)


def reachable(build):
    """None when the compositor's user can run the programs in `build`, else why not: when
    the bench is not root, that user is its own."""
    if os.geteuid() != 0:
        return None
    reach = subprocess.run(as_nobody(["test", "-x", os.path.join(build, "balls")]),
                           capture_output=True, timeout=10)
    if reach.returncode == 0:
        return None
    return (f"uid {NOBODY} cannot run the programs in {build} (a folder on the way is not "
            f"searchable by others): build in another folder, or leave the Wayland rows out "
            f"with --no-wayland")


def idle_shares(results, name, pid):
    """The idle share of server `pid` in each round, read during that round's run `name`."""
    return [r["idle"][pid] for r in results[name]]


def measure_wayland(build, runs=RUNS):
    """The rounds: the program on X11, the program on sway, the yardstick on sway."""
    problem = reachable(build)
    if problem:
        raise MeasurementError(problem)
    balls, yardstick = [os.path.join(build, "balls")], [os.path.join(build, "yardstick")]
    with XScreen(OUTPUT) as x, SwayScreen(OUTPUT) as wl:
        if x.window_size != wl.window_size:
            raise MeasurementError("the X11 and Wayland windows differ in size")
        # SDL's Wayland driver has no window surface of its own without its GL path.
        reference = [*yardstick, "--accelerated", "--window", "%dx%d" % wl.window_size]
        results = alternate(runs, {
            "x11": lambda _: measure_window_run(build, x, balls, others=(wl.server_pid,)),
            "balls": lambda _: measure_window_run(build, wl, balls, others=(x.server_pid,)),
            "yardstick": lambda _: measure_window_run(build, wl, reference,
                                                      others=(x.server_pid,))})
        results["idle_sway"] = idle_shares(results, "x11", wl.server_pid)
        results["idle_x"] = idle_shares(results, "balls", x.server_pid)
        return {"screen": wl.label(), "size": wl.window_size, **results}
