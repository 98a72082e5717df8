"""The table's rows from the measurements: the window rows of each screen (program against the
yardstick, medians of alternating runs with their range), the pause rows of the program's
first run, the diagnostics of the presenting paths, the replay rows and Wayland's."""
import statistics

from probe import FRAME_MS
from replay import BIG_MODE, TRACE_FRAMES
from runs import FRAMES, HOLD_UP_S
from window_runs import Spread, round_ratio

CPU_TARGET = 0.5      # program + server CPU, times the yardstick's
PEAK_TARGET = 1.1     # peak memory, times the yardstick's
FIRST_TARGET = 0.6    # first picture on the screen, times the yardstick's
REPLAY_TARGET = 1.0   # the replay and its start, times the plain loop's
WAYLAND_CPU_TARGET = 1.5    # program + compositor CPU, times the X11 window's program + server
WAYLAND_PEAK_TARGET = 1.25  # peak memory, times the X11 window's


def cpu_text(runs, own="cpu", server="xcpu", server_name="X"):
    """Program + server CPU over the runs: the medians of each part, then the sum's spread;
    and the sums."""
    sums = [r[own] + r[server] for r in runs]
    return (f"{statistics.median(r[own] for r in runs):.3f} + {server_name} "
            f"{statistics.median(r[server] for r in runs):.3f}; "
            f"{Spread(sums).text('%', 3)}"), sums


def compared(t, figure, ours, theirs, limit, anchor_name):
    """A row of two sides' texts and figures, round by round; judged on their round ratio."""
    (ours_text, ours_values), (theirs_text, theirs_values) = ours, theirs
    t.ratio_row(figure, ours_text, theirs_text, round_ratio(ours_values, theirs_values), limit,
                anchor_name)


def spread(values, unit, digits=1):
    values = list(values)
    return Spread(values).text(unit, digits), values


def add_window_rows(t, cmp, full_screen=False):
    """Program against yardstick on one screen: CPU, peak memory, first picture; full screen's
    CPU and picture where it was measured."""
    ours, theirs, label, n = cmp["balls"], cmp["yardstick"], cmp["screen"], len(cmp["balls"])
    compared(t, f"X11 {label}: CPU over {FRAMES} frames, program + X server, {n} runs",
             cpu_text(ours), cpu_text(theirs), CPU_TARGET, "yardstick")
    compared(t, f"X11 {label}: peak memory (own VmHWM), {n} runs",
             spread((r["peak"] for r in ours), "MB"),
             spread((r["peak"] for r in theirs), "MB"), PEAK_TARGET, "yardstick")
    compared(t, f"X11 {label}: exec to first picture seen on the screen, {n} runs",
             spread((r["first"] for r in ours), "ms"),
             spread((r["first"] for r in theirs), "ms"), FIRST_TARGET, "yardstick")
    works = Spread(r["timing"]["work_mean"] for r in ours)
    t.add(f"X11 {label}: one frame's work, end of pause to end of refresh, mean",
          works.text("ms", 3), "—", None, "< 1 ms", works.median < 1)
    if full_screen:
        w, h = cmp["size"]
        compared(t, f"X11 full screen (the {w} x {h} window's Alt+Enter): CPU over {FRAMES} "
                    f"frames, program + X server, {n} runs",
                 cpu_text(ours, "full_cpu", "full_xcpu"),
                 cpu_text(theirs, "full_cpu", "full_xcpu"), CPU_TARGET, "yardstick")
        picture = ours[0]["picture"]
        t.add("X11 full screen: the whole picture 2x, centred, black bars",
              "yes" if picture is None else picture, "—", None, "as in bench-fullscreen.png",
              picture is None)
        t.add("X11 full screen: one frame's work, mean",
              Spread(r["full_timing"]["work_mean"] for r in ours).text("ms", 3))


def add_pause_rows(t, main, machine, reference_path):
    """The pause, from the program's first run on the first screen, beside a bare sleep."""
    timing, after = main["timing"], main["after_hold_up"]
    sleeps = f"bare {FRAME_MS} ms sleep late by {statistics.mean(machine):.3f} / " \
             f"{max(machine):.3f} ms"
    t.add("frame period, mean / longest",
          f"{timing['period_mean']:.3f} / {timing['period_max']:.3f} ms", sleeps, None,
          "< 581 / <= 582 ms", timing["period_mean"] < FRAME_MS + 1 and
          timing["period_max"] <= FRAME_MS + 2)
    t.add("pause end to pause end (work, then a pause from its own start), min / max",
          f"{timing['cycle_min']:.3f} / {timing['cycle_max']:.3f} ms", "—", None,
          ">= 580 / < 581 ms",
          timing["cycle_min"] >= FRAME_MS and timing["cycle_max"] < FRAME_MS + 1)
    t.add(f"after a {HOLD_UP_S} s hold-up: the next 3 pause ends to pause ends, min",
          f"{min(after):.3f} ms", "—", None, ">= 580 ms (no catch-up)", min(after) >= FRAME_MS)
    t.add("pause: its last sleep late by, mean / longest",
          "no sleep ends the pause" if timing["late_mean"] is None else
          f"{timing['late_mean']:.3f} / {timing['late_max']:.3f} ms")
    t.add("pause: event waits per frame / wait past its timeout",
          f"{timing['wakes_mean']:.2f} / " + (
              "—" if timing["overshoot_mean"] is None else
              f"{timing['overshoot_mean']:.3f} ms"))
    t.add("refresh call, mean", f"{timing['refresh_mean']:.3f} ms")
    t.add("OpenGL libraries loaded", ", ".join(main["gl"]) or "none",
          f"yardstick: {reference_path}")


def add_path_rows(t, paths):
    """The yardstick's other presenting paths and the plain Xlib client, one run each."""
    for label, f in paths:
        measured = ("—" if f["peak"] is None else f"{f['peak']:.1f} MB") + ", " + (
            "GL" if f["gl"] else "no GL") + ", " + (
            f"first picture {f['first']:.1f} ms" if f["error"] is None else f["error"])
        if f["path"] != "path unknown":
            measured += f"; {f['path']}"
        t.add(f"X11 640 x 480: {label}: peak, first picture", measured)


def add_replay_rows(t, replay, screen_peak, launcher_peak, bench):
    long, start = replay["long"], replay["start"]
    n = len(long["trace"])
    for figure, key in (("wall", "wall"), ("CPU, user + system", "cpu")):
        compared(t, f"replay: balls-trace --frames {TRACE_FRAMES} --every 0, {figure}, {n} runs",
                 spread((r[key] * 1e3 for r in long["trace"]), "ms"),
                 spread((r[key] * 1e3 for r in long["plain"]), "ms"), REPLAY_TARGET,
                 "plain C loop")
    compared(t, f"replay start: balls-trace --frames 0 --every 0, wall, {len(start['trace'])} "
                f"runs",
             spread((r["wall"] * 1e3 for r in start["trace"]), "ms", 2),
             spread((r["wall"] * 1e3 for r in start["plain"]), "ms", 2), REPLAY_TARGET,
             "plain_loop 0")
    video = BIG_MODE[0] * BIG_MODE[1] / 1e6
    t.add(f"balls-trace --screen at {BIG_MODE[0]} x {BIG_MODE[1]}, peak memory",
          f"{screen_peak:.1f} MB", f"video memory {video:.1f} MB",
          screen_peak / video, f"<= {video + 20:.1f} MB (+ 20 MB)", screen_peak <= video + 20)
    t.add("  (launcher's own peak at the fork, the most it can add)", f"{launcher_peak:.1f} MB")
    for name, label in (("BM_MoveBalls", "benchmark: the balls' moves (a replay frame)"),
                        ("BM_WholeFrame", "benchmark: a whole frame, show, hide and move")):
        if name in bench:
            t.add(f"{label}, median", f"{bench[name] / 1000:.3f} us")


def add_wayland_rows(t, wl, x11):
    """The program's Wayland client against the yardstick on the same compositor, and against
    the program's X11 window of the same size from earlier in the same run (its rounds paired
    in order); the idle compositor and the screenshots' period as diagnostics."""
    ours, theirs, label, n = wl["balls"], wl["yardstick"], wl["screen"], len(wl["balls"])
    if tuple(x11["size"]) != tuple(wl["size"]):
        raise ValueError("the Wayland rows compare with an X11 window of another size")
    compared(t, f"Wayland {label}: CPU over {FRAMES} frames, program + sway, {n} runs",
             cpu_text(ours, server_name="sway"), cpu_text(theirs, server_name="sway"),
             CPU_TARGET, "yardstick")
    compared(t, f"Wayland {label}: CPU, program + sway, against the X11 window's program + X",
             cpu_text(ours, server_name="sway"), cpu_text(x11["balls"]), WAYLAND_CPU_TARGET,
             "X11")
    compared(t, f"Wayland {label}: peak memory (own VmHWM), against the X11 window's",
             spread((r["peak"] for r in ours), "MB"),
             spread((r["peak"] for r in x11["balls"]), "MB"), WAYLAND_PEAK_TARGET, "X11")
    peaks = spread((r["peak"] for r in theirs), "MB")[0]
    t.add(f"Wayland {label}: the yardstick's peak memory, SDL's Wayland driver",
          peaks + (", GL" if any(r["gl"] for r in theirs) else ", no GL"), "—", None, "—",
          None)
    compared(t, f"Wayland {label}: exec to first picture seen in screenshots, {n} runs",
             spread((r["first"] for r in ours), "ms"),
             spread((r["first"] for r in theirs), "ms"), FIRST_TARGET, "yardstick")
    periods = Spread(r["watcher"][1] / 1e6 for r in ours + theirs)
    t.add(f"Wayland {label}: screenshot period (the first picture's resolution)",
          periods.text("ms"))
    t.add(f"Wayland: idle sway alone, no client, CPU over {FRAMES} frames' time",
          f"{wl['idle_server']:.3f} %")
