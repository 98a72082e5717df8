"""The window rows' measurements: the program and the yardstick run the same way on the same
screen, one after the other, alternately (program, yardstick, program, ...), RUNS times each.
A run is: the first picture seen on the screen from outside (the screen's watcher, started
before the program: bench/first_picture on X11, bench/shot_watch on Wayland), the window's
size as the screen has it, program and server CPU over 20 frames, where asked
the frame timing, a hold-up and full screen, and the peak memory as it is stopped."""
import os
import statistics
import time

from shots import check_full_screen_picture
from probe import frame_timing
from procfs import MeasurementError
from runs import Run, Scratch, yardstick_path

RUNS = 5


class Spread:
    """One figure over the runs: its median and its range."""

    def __init__(self, values):
        self.values = list(values)
        if not self.values:
            raise MeasurementError("a figure with no runs")
        self.median = statistics.median(self.values)
        self.low, self.high = min(self.values), max(self.values)

    def text(self, unit, digits=1):
        return f"{self.median:.{digits}f} {unit} ({self.low:.{digits}f}-{self.high:.{digits}f})"


def round_ratio(ours, theirs):
    """The median over the rounds of one round's figure over its anchor's: each round runs
    both sides back to back, so what the machine was doing then weighs on both."""
    if len(ours) != len(theirs) or not ours:
        raise MeasurementError("sides with different numbers of runs")
    return statistics.median(a / b for a, b in zip(ours, theirs))


def wait_full_size(run, size, timeout=5):
    """The index of the first frame refresh at `size`."""
    deadline = time.monotonic() + timeout
    while True:
        frames = run.frames()
        full = [i for i, f in enumerate(frames) if tuple(f[2:4]) == tuple(size)]
        if full:
            return full[0]
        if run.ended() or time.monotonic() > deadline:
            sizes = sorted({tuple(r[2:4]) for r in run.log.refreshes})
            raise MeasurementError(f"{run.name}: no full-screen refresh at {size[0]} x "
                                   f"{size[1]} (sizes seen: {sizes})")
        time.sleep(0.02)


def measure_full_screen(run, screen, shot, timing):
    """Alt+Enter, then program and server CPU over 20 frames in full screen; with `shot`, a
    screenshot in the middle of the next pause, checked."""
    screen.toggle_full_screen(run.proc.pid)
    first = wait_full_size(run, screen.size)
    cpu, xcpu, measured = run.cpu_over_frames(first, screen.server_pid)
    if any(tuple(f[2:4]) != screen.size for f in measured):
        raise MeasurementError(f"{run.name}: left full screen while measured")
    result = {"full_cpu": cpu, "full_xcpu": xcpu}
    if timing:
        result["full_timing"] = frame_timing(run, measured)
    if shot is not None:
        frames = run.wait_frames(len(run.frames()) + 1, 5)
        run.sleep_into_pause(frames[-1])
        screen.screenshot(shot)
        result["picture"] = check_full_screen_picture(shot)
    return result


def measure_window_run(build, screen, argv, timing=False, hold_up=False, full_screen=False,
                       shot=None):
    """One run in a window on `screen`; a dict of its figures (ms, % of a core, MB)."""
    size = screen.window_size
    with Scratch(build, uid=screen.uid) as cwd:
        watcher = screen.watch_first_picture(build)
        try:
            run = Run(build, argv, screen.env(), cwd, prefix=screen.prefix, uid=screen.uid)
        except BaseException:
            watcher.stop()
            raise
        try:
            seen = watcher.seen_ns()
            result = {"first": (seen - run.exec_ns()) / 1e6, "watcher": watcher.figures[1:]}
            frames = run.wait_frames(1, 10)
            shown = screen.window_of(run, frames)
            if tuple(shown) != size:
                raise MeasurementError(f"{run.name}: a {shown[0]} x {shown[1]} window, "
                                       f"not {size[0]} x {size[1]}, on {screen.label()}")
            result["cpu"], result["xcpu"], measured = run.cpu_over_frames(1, screen.server_pid)
            if timing:
                result["timing"] = frame_timing(run, measured)
            if hold_up:
                result["after_hold_up"] = run.hold_up()
            if full_screen:
                result.update(measure_full_screen(run, screen, shot, timing))
        finally:
            watcher.stop()
            status = run.stop()
        if status != 0:
            raise MeasurementError(f"{run.name} ended with status {status}: {run.stderr_text()}")
        if run.peak_mb is None:
            raise MeasurementError(f"{run.name} ended before its peak memory was read")
        result.update(peak=run.peak_mb, gl=run.gl, path=yardstick_path(run.stderr_text()))
        return result


def alternate(runs, sides):
    """Runs each side's measurement in turn, `runs` rounds: A B A B ... `sides` maps a name to
    a function of the round's number (0 first) that makes one run. A dict of name to the list
    of the runs' results, in order."""
    results = {name: [] for name in sides}
    for round_ in range(runs):
        for name, measure in sides.items():
            results[name].append(measure(round_))
    return results


def compare_windows(build, screen, program, reference, runs=RUNS, full_screen=False,
                    hold_up_first=False, shot=None, timing=True):
    """The program's and the reference's window runs on `screen`, alternated. Every program
    run gives its frame timing unless told not to; its first run also the hold-up when
    `hold_up_first`, and the full-screen screenshot when `shot` is given."""
    reference = [*reference, "--window", "%dx%d" % screen.window_size]

    def ours(round_):
        first = round_ == 0
        return measure_window_run(build, screen, program, timing=timing,
                                  hold_up=hold_up_first and first, full_screen=full_screen,
                                  shot=shot if first else None)

    def theirs(round_):
        return measure_window_run(build, screen, reference, full_screen=full_screen)

    results = alternate(runs, {"balls": ours, "yardstick": theirs})
    return {"screen": screen.label(), "size": screen.window_size, **results}


def measure_path(build, screen, argv, ball_pixels=None, size=None):
    """A short run that only shows pictures, for the diagnostics: first picture seen, peak
    memory, the GL libraries it maps and the path it says it took; `error` when it showed
    nothing."""
    with Scratch(build) as cwd:
        watcher = screen.watch_first_picture(build, size, ball_pixels)
        run = Run(build, argv, screen.env(), cwd)
        first, error = None, None
        try:
            first = (watcher.seen_ns() - run.exec_ns()) / 1e6
            run.wait_frames(2, 10)
        except MeasurementError as e:
            error = str(e).splitlines()[0][:100]
        finally:
            watcher.stop()
            run.stop()
        return {"peak": run.peak_mb, "gl": run.gl, "first": first, "error": error,
                "path": yardstick_path(run.stderr_text()), "name": os.path.basename(argv[0])}
