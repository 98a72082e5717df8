"""The window rows' measurements: the program, the yardstick and the floor run the same way on
the same screen, one after the other, alternately (program, yardstick, floor, program, ...),
RUNS times each, none of them under the probe. A run is: the first picture seen on the screen
from outside (the screen's watcher, started before the program: bench/first_picture on X11,
bench/shot_watch on Wayland), the window's size as the screen has it, program and server CPU
over 20 frames placed by that first picture and the program's wake-ups meanwhile, the window's
peak memory, where asked full screen and its CPU, and the peak memory as it is stopped. Then one run of the program under the
refresh probe gives the rows that need it: frame timing, the pause, the hold-up."""
import os
import signal
import statistics
import time

from shots import check_full_screen_picture
from probe import FRAME_MS, frame_timing
from procfs import MeasurementError
from runs import FRAME_NS, FRAMES, Run, Scratch, pause_middle, yardstick_path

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
    """The index of the first frame refresh at `size` (a probed run)."""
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


def go_full_screen(run, screen, by_signal, timeout=5):
    """Alt+Enter into the run's window (SIGUSR1 for the floor, which reads no keys), then waits
    until a window covers the screen."""
    if by_signal:
        run.proc.send_signal(signal.SIGUSR1)
    else:
        screen.toggle_full_screen(run.proc.pid)
    deadline = time.monotonic() + timeout
    while not screen.covered():
        if run.ended() or time.monotonic() > deadline:
            raise MeasurementError(f"{run.name}: no window covers the screen after the toggle")
        time.sleep(0.05)


# Frames left after a change of window before CPU is read: the change's own redraw is not a
# frame's work.
SETTLE_FRAMES = 2


def measure_window_run(build, screen, argv, full_screen=None, shot=None, others=()):
    """One run in a window on `screen`, without the probe; a dict of its figures (ms, % of a
    core, MB). Its first picture seen from outside places its frames in time; CPU is read
    over 20 frames from there, with the server's and those of `others` (pids of idle servers,
    whose share at the same moments is their idle cost), then the window's peak memory.
    `full_screen` ("key" for Alt+Enter, "signal" for SIGUSR1) then measures the same in full
    screen, with a screenshot checked at `shot`; the peak at the end is then full screen's."""
    size = screen.window_size
    with Scratch(build, uid=screen.uid) as cwd:
        watcher = screen.watch_first_picture(build)
        try:
            run = Run(build, argv, screen.env(), cwd, prefix=screen.prefix, uid=screen.uid,
                      probe=False)
        except BaseException:
            watcher.stop()
            raise
        try:
            seen = watcher.seen_ns()
            result = {"first": (seen - run.exec_ns()) / 1e6, "watcher": watcher.figures[1:]}
            shown = screen.window_of(run)
            if tuple(shown) != size:
                raise MeasurementError(f"{run.name}: a {shown[0]} x {shown[1]} window, "
                                       f"not {size[0]} x {size[1]}, on {screen.label()}")
            result["cpu"], servers, result["wakes"] = run.cpu_over_period(
                seen, 2, (screen.server_pid, *others))
            result["xcpu"] = servers.pop(screen.server_pid)
            result["idle"] = servers
            result["window_peak"] = run.peak_now()
            if full_screen:
                result.update(measure_full_screen(run, screen, seen, full_screen, shot))
        finally:
            watcher.stop()
            status = run.stop()
        if status != 0:
            raise MeasurementError(f"{run.name} ended with status {status}: {run.stderr_text()}")
        if run.peak_mb is None:
            raise MeasurementError(f"{run.name} ended before its peak memory was read")
        result.update(peak=run.peak_mb, gl=run.gl, path=yardstick_path(run.stderr_text()))
        return result


def measure_full_screen(run, screen, seen, how, shot):
    """The full-screen part of a window run: the toggle, CPU over 20 frames once it has
    settled, the screen still covered at the end, and the screenshot in the middle of the
    pause that follows."""
    go_full_screen(run, screen, how == "signal")
    now = time.monotonic_ns()
    frame = (now - seen) // FRAME_NS + 1 + SETTLE_FRAMES
    cpu, servers, _ = run.cpu_over_period(seen, frame, (screen.server_pid,))
    if not screen.covered():
        raise MeasurementError(f"{run.name}: left full screen while measured")
    result = {"full_cpu": cpu, "full_xcpu": servers[screen.server_pid]}
    if shot is not None:
        time.sleep(max(0.0, (pause_middle(seen, frame + FRAMES + 1) - time.monotonic_ns()) / 1e9))
        screen.screenshot(shot)
        result["picture"] = check_full_screen_picture(shot)
    return result


def measure_probe_run(build, screen, argv, hold_up=False, full_screen=False):
    """One run of the program under the refresh probe: its frame timing over 20 frames, the
    CPU it used meanwhile with the probe loaded, the hold-up when asked, and the frame timing
    in full screen when asked."""
    with Scratch(build, uid=screen.uid) as cwd:
        run = Run(build, argv, screen.env(), cwd, prefix=screen.prefix, uid=screen.uid)
        try:
            frames = run.wait_frames(1, 10)
            size = tuple(frames[0][2:4])
            if size != tuple(screen.window_size):
                raise MeasurementError(f"{run.name}: its first refresh is {size}, not "
                                       f"{screen.window_size}")
            cpu, xcpu, measured = run.cpu_over_frames(1, screen.server_pid)
            result = {"probe_cpu": cpu, "probe_xcpu": xcpu, "timing": frame_timing(run, measured)}
            if hold_up:
                result["after_hold_up"] = run.hold_up()
            if full_screen:
                screen.toggle_full_screen(run.proc.pid)
                first = wait_full_size(run, screen.size)
                _, _, measured = run.cpu_over_frames(first, screen.server_pid)
                if any(tuple(f[2:4]) != screen.size for f in measured):
                    raise MeasurementError(f"{run.name}: left full screen while measured")
                result["full_timing"] = frame_timing(run, measured)
        finally:
            status = run.stop()
        if status != 0:
            raise MeasurementError(f"{run.name} ended with status {status}: {run.stderr_text()}")
        result["gl"] = run.gl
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


def compare_windows(build, screen, program, reference, floor=None, runs=RUNS,
                    full_screen=False, hold_up=False, shot=None):
    """The program's, the reference's and the floor's window runs on `screen`, alternated,
    all without the probe; the program's first run also takes the full-screen screenshot when
    `shot` is given. Then one run of the program under the probe for its frame timing (and the
    hold-up when `hold_up`)."""
    window = ["--window", "%dx%d" % screen.window_size]
    sides = {"balls": (program, "key"), "yardstick": ([*reference, *window], "key")}
    if floor is not None:
        sides["floor"] = ([*floor, *window], "signal")

    def measure(name, argv, how):
        def one(round_):
            return measure_window_run(
                build, screen, argv, full_screen=how if full_screen else None,
                shot=shot if name == "balls" and round_ == 0 else None)
        return one

    results = alternate(runs, {name: measure(name, argv, how)
                               for name, (argv, how) in sides.items()})
    results["probe"] = measure_probe_run(build, screen, program, hold_up=hold_up,
                                         full_screen=full_screen)
    return {"screen": screen.label(), "size": screen.window_size, **results}


def measure_path(build, screen, argv, ball_pixels=None, size=None):
    """A short run that only shows pictures, for the diagnostics: first picture seen, peak
    memory a frame later, the GL libraries it maps and the path it says it took; `error` when
    it showed nothing."""
    with Scratch(build) as cwd:
        watcher = screen.watch_first_picture(build, size, ball_pixels)
        run = Run(build, argv, screen.env(), cwd, probe=False)
        first, error = None, None
        try:
            first = (watcher.seen_ns() - run.exec_ns()) / 1e6
            time.sleep(FRAME_MS / 1000)
        except MeasurementError as e:
            error = str(e).splitlines()[0][:100]
        finally:
            watcher.stop()
            run.stop()
        return {"peak": run.peak_mb, "gl": run.gl, "first": first, "error": error,
                "path": yardstick_path(run.stderr_text()), "name": os.path.basename(argv[0])}
