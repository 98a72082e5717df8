"""The table's rows from the measurements: the window rows of each screen (program against the
yardstick and the floor, medians of alternating runs with their range), the rows of the run
under the refresh probe (the pause, one frame's work, what the probe costs), the diagnostics
of the presenting paths, the replay rows and Wayland's."""
import statistics

from probe import FRAME_MS
from replay import BIG_MODE, LONG_FRAMES, TRACE_FRAMES
from runs import FRAMES, HOLD_UP_S
from table import Side
from window_runs import Spread, round_ratio

# Each target is a ratio to the floor (the least program doing the same work) or the anchor.
CPU_FLOOR_TARGET = 1.1       # program + X server CPU, times the Xlib floor's
PEAK_FLOOR_TARGET = 1.5      # peak memory, times the Xlib floor's
FIRST_FLOOR_TARGET = 1.5     # exec to first picture, times the Xlib floor's
FIRST_TARGET = 0.5           # the same, times the yardstick's
REPLAY_TARGET = 0.6          # the replay, times the plain C loop's
START_TARGET = 1.5           # the replay's start, times the empty C program's
SCREEN_PEAK_TARGET = 2.2     # balls-trace --screen's peak, times its video memory
WAYLAND_CPU_TARGET = 0.5     # program + compositor above its idle, times the yardstick's
WAYLAND_OWN_TARGET = 1.1     # the program's own CPU on Wayland, times its own on X11
WAYLAND_WAKES_TARGET = 1.1   # the program's wake-ups a frame on Wayland, times its own on X11
WAYLAND_PEAK_TARGET = 1.25   # peak memory on Wayland, times the X11 window's
WAYLAND_FIRST_TARGET = 0.6   # first picture on Wayland, times the yardstick's


def cpu_text(runs, own="cpu", server="xcpu", server_name="X", idle=None):
    """Program + server CPU over the runs: the medians of each part, then the sum's spread;
    and the sums. `idle`: the server's idle share in each run's round, taken off its part."""
    idle = idle or [0.0] * len(runs)
    servers = [r[server] - i for r, i in zip(runs, idle)]
    sums = [r[own] + s for r, s in zip(runs, servers)]
    above = " above idle" if any(idle) else ""
    return (f"{statistics.median(r[own] for r in runs):.3f} + {server_name}{above} "
            f"{statistics.median(servers):.3f}; {Spread(sums).text('%', 3)}"), sums


def spread(values, unit, digits=1):
    values = list(values)
    return Spread(values).text(unit, digits), values


def side(name, ours, theirs, limit=None):
    """A Side of a compared row from two (text, values) pairs, round by round."""
    return Side(name, theirs[0], round_ratio(ours[1], theirs[1]), limit)


def compare(t, figure, cmp, measure, anchor_limit=None, floor_limit=None):
    """A row of the program against the yardstick and the floor, the same figure of each run
    read by `measure` (a function of a side's runs giving (text, values))."""
    ours = measure(cmp["balls"])
    anchor = side("yardstick", ours, measure(cmp["yardstick"]), anchor_limit)
    floor = side("floor", ours, measure(cmp["floor"]), floor_limit) if "floor" in cmp else None
    t.compared(figure, ours[0], anchor, floor)


def add_window_rows(t, cmp, full_screen=False):
    """Program against yardstick and floor on one screen: CPU, peak memory, first picture;
    full screen's CPU, peak and picture where it was measured."""
    label, n = cmp["screen"], len(cmp["balls"])
    window = f"X11 {label}"
    compare(t, f"{window}: CPU over {FRAMES} frames, program + X server, {n} runs", cmp,
            cpu_text, floor_limit=CPU_FLOOR_TARGET)
    compare(t, f"{window}: the window's peak memory (own VmHWM), {n} runs", cmp,
            lambda runs: spread((r["window_peak"] for r in runs), "MB"),
            floor_limit=PEAK_FLOOR_TARGET)
    compare(t, f"{window}: exec to first picture seen on the screen, {n} runs", cmp,
            lambda runs: spread((r["first"] for r in runs), "ms"), anchor_limit=FIRST_TARGET,
            floor_limit=FIRST_FLOOR_TARGET)
    if full_screen:
        w, h = cmp["size"]
        full = f"X11 full screen (the {w} x {h} window's Alt+Enter)"
        compare(t, f"{full}: CPU over {FRAMES} frames, program + X server, {n} runs", cmp,
                lambda runs: cpu_text(runs, "full_cpu", "full_xcpu"),
                floor_limit=CPU_FLOOR_TARGET)
        compare(t, f"{full}: the peak memory as it ends (own VmHWM), {n} runs", cmp,
                lambda runs: spread((r["peak"] for r in runs), "MB"),
                floor_limit=PEAK_FLOOR_TARGET)
        picture = cmp["balls"][0]["picture"]
        t.add("X11 full screen: the whole picture 2x, centred, black bars",
              "yes" if picture is None else picture, target="as in bench-fullscreen.png",
              holds=picture is None)
    add_probe_rows(t, window, cmp)


def add_probe_rows(t, window, cmp):
    """The rows of the program's run under the refresh probe: one frame's work, and what the
    probe costs against the program's own runs without it."""
    probe = cmp["probe"]
    work = probe["timing"]["work_mean"]
    t.add(f"{window}: one frame's work, end of pause to end of refresh, mean (probe run)",
          f"{work:.3f} ms", target="< 1 ms", holds=work < 1)
    if "full_timing" in probe:
        t.add("X11 full screen: one frame's work, mean (probe run)",
              f"{probe['full_timing']['work_mean']:.3f} ms")
    without = statistics.median(r["cpu"] + r["xcpu"] for r in cmp["balls"])
    with_probe = probe["probe_cpu"] + probe["probe_xcpu"]
    t.add(f"{window}: CPU with the refresh probe loaded, program + X server (probe run)",
          f"{with_probe:.3f} %", f"without it, median of the runs {without:.3f} %",
          ratio=f"{with_probe / without:.2f} x without")


def add_pause_rows(t, probe, machine, reference_path):
    """The pause, from the program's run under the probe on the first screen, beside a bare
    sleep."""
    timing, after = probe["timing"], probe["after_hold_up"]
    sleeps = f"bare {FRAME_MS} ms sleep late by {statistics.mean(machine):.3f} / " \
             f"{max(machine):.3f} ms"
    t.add("frame period, mean / longest (probe run)",
          f"{timing['period_mean']:.3f} / {timing['period_max']:.3f} ms", sleeps,
          target="< 581 / <= 582 ms", holds=timing["period_mean"] < FRAME_MS + 1 and
          timing["period_max"] <= FRAME_MS + 2)
    t.add("pause end to pause end (work, then a pause from its own start), min / max",
          f"{timing['cycle_min']:.3f} / {timing['cycle_max']:.3f} ms", target=">= 580 / < 581 ms",
          holds=timing["cycle_min"] >= FRAME_MS and timing["cycle_max"] < FRAME_MS + 1)
    t.add(f"after a {HOLD_UP_S} s hold-up: the next 3 pause ends to pause ends, min",
          f"{min(after):.3f} ms", target=">= 580 ms (no catch-up)", holds=min(after) >= FRAME_MS)
    t.add("pause: its last sleep late by, mean / longest",
          "no sleep ends the pause" if timing["late_mean"] is None else
          f"{timing['late_mean']:.3f} / {timing['late_max']:.3f} ms")
    t.add("pause: event waits per frame / wait past its timeout",
          f"{timing['wakes_mean']:.2f} / " + (
              "—" if timing["overshoot_mean"] is None else
              f"{timing['overshoot_mean']:.3f} ms"))
    t.add("refresh call, mean", f"{timing['refresh_mean']:.3f} ms")
    t.add("OpenGL libraries loaded", ", ".join(probe["gl"]) or "none",
          f"yardstick: {reference_path}")


def add_path_rows(t, paths):
    """The yardstick's other presenting paths and the floor with the frame alone, one run
    each."""
    for label, f in paths:
        measured = ("—" if f["peak"] is None else f"{f['peak']:.1f} MB") + ", " + (
            "GL" if f["gl"] else "no GL") + ", " + (
            f"first picture {f['first']:.1f} ms" if f["error"] is None else f["error"])
        if f["path"] != "path unknown":
            measured += f"; {f['path']}"
        t.add(f"X11 640 x 480: {label}: peak, first picture", measured)


def add_replay_rows(t, replay, screen_peak, launcher_peak, bench):
    """The replay against the plain loop and the loop of squares at both lengths, its start
    against the empty C program, --screen's peak against its video memory, and the Google benchmarks."""
    for key, frames in (("short", TRACE_FRAMES), ("long", LONG_FRAMES)):
        runs = replay[key]
        for figure, value in (("wall", "wall"), ("CPU, user + system", "cpu")):
            ours = spread((r[value] * 1e3 for r in runs["trace"]), "ms")
            anchor = side("plain C loop", ours,
                          spread((r[value] * 1e3 for r in runs["plain"]), "ms"), REPLAY_TARGET)
            floor = side("loop of squares", ours,
                         spread((r[value] * 1e3 for r in runs["square"]), "ms"))
            t.compared(f"replay: balls-trace --frames {frames} --every 0, {figure}, "
                       f"{len(runs['trace'])} runs", ours[0], anchor, floor)
    start = replay["start"]
    ours = spread((r["wall"] * 1e3 for r in start["trace"]), "ms", 2)
    t.compared(f"replay start: balls-trace --frames 0 --every 0, wall, {len(start['trace'])} runs",
               ours[0],
               anchor=side("plain_loop 0", ours,
                           spread((r["wall"] * 1e3 for r in start["plain"]), "ms", 2)),
               floor=side("empty C program", ours,
                          spread((r["wall"] * 1e3 for r in start["empty"]), "ms", 2),
                          START_TARGET))
    video = BIG_MODE[0] * BIG_MODE[1] / 1e6
    t.compared(f"balls-trace --screen at {BIG_MODE[0]} x {BIG_MODE[1]}, peak memory",
               f"{screen_peak:.1f} MB",
               floor=Side("video memory", f"{video:.1f} MB", screen_peak / video,
                          SCREEN_PEAK_TARGET))
    t.add("  (launcher's own peak at the fork, the most it can add)", f"{launcher_peak:.1f} MB")
    for name, label in (("BM_MoveBalls", "benchmark: the balls' moves (a replay frame)"),
                        ("BM_WholeFrame", "benchmark: a whole frame, show, hide and move")):
        if name in bench:
            t.add(f"{label}, median", f"{bench[name] / 1000:.3f} us")


def add_wayland_rows(t, wl):
    """The program's Wayland client against the yardstick on the same compositor and against
    the program's X11 window of the same size, all from the same rounds; each server's share
    less its idle share in the round, read while the other server had the client."""
    ours, theirs, x11 = wl["balls"], wl["yardstick"], wl["x11"]
    label, n = wl["screen"], len(ours)
    sway_idle, x_idle = wl["idle_sway"], wl["idle_x"]
    wl_cpu = cpu_text(ours, server_name="sway", idle=sway_idle)
    x_cpu = cpu_text(x11, idle=x_idle)
    t.compared(f"Wayland {label}: CPU over {FRAMES} frames, program + sway, {n} runs",
               wl_cpu[0], anchor=side("yardstick", wl_cpu,
                                      cpu_text(theirs, server_name="sway", idle=sway_idle),
                                      WAYLAND_CPU_TARGET))
    own = spread((r["cpu"] for r in ours), "%", 3)
    t.compared(f"Wayland {label}: the program's own CPU, against its X11 window's, same rounds",
               own[0], anchor=side("X11", own, spread((r["cpu"] for r in x11), "%", 3),
                                   WAYLAND_OWN_TARGET))
    wakes = spread((r["wakes"] for r in ours), "a frame", 2)
    t.compared(f"Wayland {label}: the program's wake-ups (voluntary context switches), against "
               f"its X11 window's, same rounds", wakes[0],
               anchor=side("X11", wakes, spread((r["wakes"] for r in x11), "a frame", 2),
                           WAYLAND_WAKES_TARGET))
    t.compared(f"Wayland {label}: program + server above its idle, against the X11 window's",
               wl_cpu[0], anchor=side("X11", wl_cpu, x_cpu))
    peak = spread((r["peak"] for r in ours), "MB")
    t.compared(f"Wayland {label}: peak memory (own VmHWM), against the X11 window's", peak[0],
               anchor=side("X11", peak, spread((r["peak"] for r in x11), "MB"),
                           WAYLAND_PEAK_TARGET))
    peaks = spread((r["peak"] for r in theirs), "MB")[0]
    t.add(f"Wayland {label}: the yardstick's peak memory, SDL's Wayland driver",
          peaks + (", GL" if any(r["gl"] for r in theirs) else ", no GL"))
    periods = Spread(r["watcher"][1] / 1e6 for r in ours + theirs)
    first = spread((r["first"] for r in ours), "ms")
    t.compared(f"Wayland {label}: exec to first picture seen in screenshots, to within one "
               f"screenshot period ({periods.median:.1f} ms), {n} runs", first[0],
               anchor=side("yardstick", first, spread((r["first"] for r in theirs), "ms"),
                           WAYLAND_FIRST_TARGET))
    t.add(f"Wayland {label}: screenshot period (the first picture's resolution)",
          periods.text("ms"))
    t.add(f"idle servers in the same rounds, CPU over {FRAMES} frames' time: sway / Xvfb",
          f"{Spread(sway_idle).text('%', 3)} / {Spread(x_idle).text('%', 3)}")
