#!/usr/bin/env python3
"""Measures the program's performance figures from outside and prints them in one table.

    python3 bench/run_bench.py BUILD_DIR [--no-wayland]

BUILD_DIR is a release build with the benchmarks (make bench makes one): it holds balls,
EGAVGA.DRV, balls-trace, balls_bench, yardstick, plain_loop, square_loop, empty, exec_stamp,
child_peak,
first_picture, shot_watch, xlib_floor and refresh_probe.so.

Every figure with a target is a ratio to a program measured the same way in the same rounds:
the floor (the least program that does the same work: the Xlib floor, the C loop that
compares squares, the empty C program) or the anchor (the yardstick, the simplest SDL program
that shows the same picture; the plain C loop), both beside it. Window runs alternate program, yardstick and floor on the same X
server or compositor, five runs each, medians with their range, none under the refresh
probe; a run of the program under the probe gives the pause rows. The replay alternates with
the plain loop. The program on Wayland is compared with its own X11 window in the same rounds,
each server's idle share taken off. See docs/performance.md for how each is measured:
- screens.py: the X servers (Xvfb, the window manager) and headless sway, and the first
  picture seen on them (bench/first_picture, an outside client that watches the screen's
  damage reports; bench/shot_watch, screenshots in a loop);
- runs.py, probe.py, procfs.py: a measured process, its refresh probe log, /proc;
- window_runs.py: the window runs and their alternation; shots.py: the full-screen check;
- replay.py: balls-trace against the plain loop; wayland.py: the Wayland window runs;
- rows.py, table.py: the table.

Exit status 0 when every target holds, 1 when one misses, 2 when a measurement fails.
"""
import os
import shutil
import subprocess
import sys
import traceback

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import replay  # noqa: E402
import rows  # noqa: E402
import wayland  # noqa: E402
from procfs import MeasurementError  # noqa: E402
from runs import FRAMES, Sleeper  # noqa: E402
from screens import XScreen  # noqa: E402
from table import Table  # noqa: E402
from window_runs import compare_windows, measure_path  # noqa: E402

# The screens tried: the program's window is 640 x 480 on the first, 1280 x 960 on the second,
# where full screen is measured too (under the window manager).
WINDOW_SCREEN = (1024, 768)
LARGE_SCREEN = (1920, 1080)
PROGRAMS = ("balls", "EGAVGA.DRV", "balls-trace", "balls_bench", "yardstick", "plain_loop",
            "square_loop", "empty", "exec_stamp", "child_peak", "first_picture", "shot_watch", "xlib_floor",
            "refresh_probe.so")


def missing(build, wayland_rows):
    """What the run needs and does not find, or None."""
    for name in PROGRAMS:
        if not os.path.exists(os.path.join(build, name)):
            return f"{name} is missing from {build}"
    for tool in ("Xvfb", "xdotool", "xprop", "xwininfo", "import", "convert", "evilwm") + (
            ("sway", "swaymsg", "grim", "wtype", "setpriv") if wayland_rows else ()):
        if shutil.which(tool) is None:
            return f"{tool} is not installed"
    return None


def measure_x11(build, t):
    """The window rows on both screens, the probe's rows and the presenting paths."""
    balls, yardstick = [os.path.join(build, "balls")], [os.path.join(build, "yardstick")]
    floor = [os.path.join(build, "xlib_floor")]
    with XScreen(WINDOW_SCREEN) as screen:
        sleeper = Sleeper(FRAMES + 3)
        small = compare_windows(build, screen, balls, yardstick, floor, hold_up=True)
        machine = sleeper.lateness()
        paths = [(f"yardstick {' '.join(extra)}", measure_path(build, screen,
                                                               yardstick + list(extra)))
                 for extra in (("--accelerated",), ("--renderer", "software"),
                               ("--renderer", "opengles2"))]
        paths.append(("the floor with the frame alone (--frame-only)", measure_path(
            build, screen, floor + ["--frame-only"], ball_pixels=0)))
    with XScreen(LARGE_SCREEN, window_manager=True) as screen:
        large = compare_windows(build, screen, balls, yardstick, floor, full_screen=True,
                                shot=os.path.join(build, "bench-fullscreen.png"))
    rows.add_window_rows(t, small)
    rows.add_window_rows(t, large, full_screen=True)
    rows.add_pause_rows(t, small["probe"], machine, small["yardstick"][0]["path"])
    rows.add_path_rows(t, paths)


def main():
    args = sys.argv[1:]
    wayland_rows = "--no-wayland" not in args
    args = [a for a in args if a != "--no-wayland"]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    build = os.path.abspath(args[0])
    problem = missing(build, wayland_rows)
    if problem:
        print(f"run_bench: {problem}", file=sys.stderr)
        return 2

    print("Measuring (about sixteen minutes)...", flush=True)
    t = Table()
    try:
        measure_x11(build, t)
        screen_peak, launcher_peak = replay.measure_replay_screen(build)
        rows.add_replay_rows(t, replay.measure_replay(build), screen_peak, launcher_peak,
                             replay.measure_benchmarks(build))
        if wayland_rows:
            rows.add_wayland_rows(t, wayland.measure_wayland(build))
    except (MeasurementError, RuntimeError, subprocess.TimeoutExpired, OSError) as e:
        print(f"run_bench: {e}", file=sys.stderr)
        return 2
    except Exception:  # a fault of the harness is a failed measurement, never a missed target
        traceback.print_exc()
        return 2

    print()
    t.print()
    misses = t.misses()
    print()
    print("Every target holds." if not misses else
          f"{len(misses)} target(s) missed: " + "; ".join(r[0] for r in misses))
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
