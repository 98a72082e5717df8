#!/usr/bin/env python3
"""Measures the program's performance figures from outside and prints them in one table.

    python3 bench/run_bench.py BUILD_DIR

BUILD_DIR is a release build with the benchmarks (make bench makes one): it holds balls,
EGAVGA.DRV, balls-trace, balls_bench, yardstick and refresh_probe.so.

Everything is measured on the real processes, each in a scratch folder of its own, with private
X servers started here:
- refresh_probe.so, loaded with LD_PRELOAD, writes the monotonic time of every window refresh
  and every event wait the program makes through SDL into a file (REFRESH_PROBE_LOG). The
  frame refresh is the one at the start of each pause; the frame period is the time between two
  of them.
- CPU time is the sum of the process's threads' run time (/proc/PID/task/*/schedstat, in
  nanoseconds), read in the middle of a pause before and after 20 frames.
- Peak resident memory is ru_maxrss from wait4 once the process has ended.
- Full screen: a 1920 x 1080 X server, Alt+Enter typed into the window with xdotool.
- The yardstick (bench/yardstick.cpp) runs the same way in both of SDL's framebuffer paths.
- balls-trace's CPU time comes from wait4; the Google benchmarks report their own times.

Exit status 0 when every figure holds, 1 when one misses, 2 when a measurement fails.
"""
import glob
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

# The private X server of the end-to-end tests.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Xvfb  # noqa: E402

FRAME_MS = 580
FRAMES = 20                # frames of a CPU measurement
SAMPLE_DELAY_S = 0.1       # a CPU sample is taken this long into a pause
TRACE_FRAMES = 164711
TRACE_RUNS = 5
STARTUP_RUNS = 3
WINDOW_SCREEN = "1024x768x24"   # the window opens at 640 x 480 here
FULL_SCREEN = "1920x1080x24"


class MeasurementError(Exception):
    pass


# --- X servers and processes. ---

def clean_env(display):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("DISPLAY", "WAYLAND", "SDL_", "XDG_SESSION", "LD_PRELOAD",
                                "REFRESH_PROBE"))}
    env["LC_ALL"] = "C.UTF-8"
    env["DISPLAY"] = display
    return env


def cpu_ns(pid):
    """Run time of all the process's threads so far, in nanoseconds."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that has just ended
    return total


def loaded_libraries(pid):
    names = set()
    try:
        with open(f"/proc/{pid}/maps") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 6 and ".so" in parts[5]:
                    names.add(os.path.basename(parts[5]))
    except OSError:
        pass
    return names


# --- The probe's log. ---

class ProbeLog:
    """The lines refresh_probe.so has written so far, split into refreshes and waits."""

    def __init__(self, path):
        self.path = path
        self.refreshes = []   # (start, end, width, height), ns
        self.waits = []       # (start, end, timeout ms, result)
        self.sleeps = []      # (start, end, time asked for or -1, clock)
        self._offset = 0
        self._partial = b""

    def update(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self._offset)
                data = f.read()
        except FileNotFoundError:
            return
        self._offset += len(data)
        data = self._partial + data
        lines = data.split(b"\n")
        self._partial = lines.pop()
        for line in lines:
            kind, *values = line.decode().split()
            values = tuple(int(v) for v in values)
            {"refresh": self.refreshes, "wait": self.waits, "sleep": self.sleeps}[kind].append(
                values)

    def frame_refreshes(self):
        """The refreshes at the start of each pause. The first is the last refresh before the
        first wait; each next one is the first that starts a whole period later (a pause never
        ends early), so refreshes made inside a pause, on an expose, are left out."""
        if not self.waits:
            return []
        first_wait = self.waits[0][0]
        before = [r for r in self.refreshes if r[0] < first_wait]
        if not before:
            return []
        frames = [before[-1]]
        for r in self.refreshes:
            if r[0] >= frames[-1][0] + (FRAME_MS - 10) * 1_000_000:
                frames.append(r)
        return frames

    def pause_end_before(self, t):
        """The end of the last event wait or sleep that ended by t, or None."""
        ends = [w[1] for w in self.waits + self.sleeps if w[1] <= t]
        return max(ends) if ends else None

    def waits_between(self, t0, t1):
        return [w for w in self.waits if t0 <= w[0] < t1]


class Run:
    """One process under the probe, from its start to its end."""

    def __init__(self, argv, display, cwd, probe):
        self.log_path = os.path.join(cwd, "refresh-probe.log")
        env = clean_env(display)
        env["LD_PRELOAD"] = probe
        env["REFRESH_PROBE_LOG"] = self.log_path
        self.stderr = open(os.path.join(cwd, "stderr.txt"), "w+b")
        self.log = ProbeLog(self.log_path)
        self.start_ns = time.monotonic_ns()
        # A session of its own: no controlling terminal, so console text goes to stderr.
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=self.stderr,
                                     start_new_session=True)
        self.rusage = None
        self._stderr_text = None

    def stderr_text(self):
        """What the process wrote on standard error (up to its end, once it has ended)."""
        if self._stderr_text is not None:
            return self._stderr_text
        self.stderr.seek(0)
        return self.stderr.read().decode(errors="replace").strip()

    def frames(self):
        self.log.update()
        return self.log.frame_refreshes()

    def wait_frames(self, count, timeout):
        """Waits until `count` frame refreshes are in the log; returns them."""
        deadline = time.monotonic() + timeout
        while True:
            frames = self.frames()
            if len(frames) >= count:
                return frames
            if self.reap(False):
                raise MeasurementError(f"{self.proc.args[0]} ended early "
                                       f"(status {self.proc.returncode}): {self.stderr_text()}")
            if time.monotonic() > deadline:
                raise MeasurementError(f"{self.proc.args[0]}: {len(frames)} of {count} frames "
                                       f"after {timeout} s")
            time.sleep(0.01)

    def sample_in_pause(self, frame):
        """CPU time read SAMPLE_DELAY_S after `frame`'s refresh, while the program waits."""
        wake = frame[1] / 1e9 + SAMPLE_DELAY_S
        time.sleep(max(0.0, wake - time.monotonic()))
        return time.monotonic_ns(), cpu_ns(self.proc.pid)

    def cpu_over_frames(self, first_index, count=FRAMES):
        """Share of one core the process used over `count` frames after frame `first_index`.
        Returns (share in percent, the frames measured)."""
        frames = self.wait_frames(first_index + 1, 10)
        t0, c0 = self.sample_in_pause(frames[first_index])
        frames = self.wait_frames(first_index + count + 1, (count + 5) * FRAME_MS / 1000)
        t1, c1 = self.sample_in_pause(frames[first_index + count])
        return 100.0 * (c1 - c0) / (t1 - t0), frames[first_index:first_index + count + 1]

    def reap(self, block):
        """True once the process has ended; keeps its status and resource use."""
        if self.rusage is None:
            pid, status, rusage = os.wait4(self.proc.pid, 0 if block else os.WNOHANG)
            if pid == 0:
                return False
            self.proc.returncode = os.waitstatus_to_exitcode(status)
            self.rusage = rusage
        return True

    def stop(self, sig=signal.SIGTERM, timeout=5):
        """Asks the process to end with `sig` and waits for it; returns its exit status."""
        if not self.reap(False):
            self.proc.send_signal(sig)
            deadline = time.monotonic() + timeout
            while not self.reap(False):
                if time.monotonic() > deadline:
                    self.proc.kill()
                    self.reap(True)
                    raise MeasurementError(f"{self.proc.args[0]} did not end on {sig.name}")
                time.sleep(0.01)
        if self._stderr_text is None:
            self._stderr_text = self.stderr_text()
            self.stderr.close()
        return self.proc.returncode

    def peak_rss_mb(self):
        return self.rusage.ru_maxrss / 1024.0


# --- Figures. ---

def frame_timing(run, frames):
    """Period and work statistics over consecutive frame refreshes, in ms."""
    periods = [(b[0] - a[0]) / 1e6 for a, b in zip(frames, frames[1:])]
    work = []       # end of a pause to the end of the next frame refresh
    late = []       # the pause's last sleep past the time it asked for
    overshoot = []  # the pause's longest event wait past its own timeout
    wakes = []      # event waits per pause
    for a, b in zip(frames, frames[1:]):
        end = run.log.pause_end_before(b[0])
        waits = run.log.waits_between(a[0], b[0])
        if end is None or end < a[1] or not waits:
            raise MeasurementError("a pause without an event wait")
        work.append((b[1] - end) / 1e6)
        wakes.append(len(waits))
        longest = max(waits, key=lambda w: w[2])
        if longest[2] > 0:
            overshoot.append((longest[1] - longest[0]) / 1e6 - longest[2])
        sleeps = [s for s in run.log.sleeps if a[0] <= s[0] < b[0]]
        if sleeps and sleeps[-1][1] == end and sleeps[-1][2] >= 0:
            late.append((sleeps[-1][1] - sleeps[-1][2]) / 1e6)
    return {
        "period_mean": statistics.mean(periods),
        "period_max": max(periods),
        "work_mean": statistics.mean(work),
        "work_max": max(work),
        "late_mean": statistics.mean(late) if late else None,
        "late_max": max(late) if late else None,
        "overshoot_mean": statistics.mean(overshoot) if overshoot else None,
        "wakes_mean": statistics.mean(wakes),
        "refresh_mean": statistics.mean((f[1] - f[0]) / 1e6 for f in frames),
        "extra_refreshes": sum(1 for r in run.log.refreshes
                               if frames[0][0] <= r[0] <= frames[-1][0]) - len(frames),
    }


# A process beside the measured one that sleeps in 580 ms steps on the monotonic clock and
# prints how late each sleep ended, in ms: how punctual this machine is while the program runs.
SLEEPER = """
import sys, time
for _ in range(int(sys.argv[1])):
    start = time.monotonic_ns()
    time.sleep(%d / 1000)
    print((time.monotonic_ns() - start) / 1e6 - %d, flush=True)
""" % (FRAME_MS, FRAME_MS)


class Sleeper:
    def __init__(self, count):
        self.proc = subprocess.Popen([sys.executable, "-c", SLEEPER, str(count)],
                                     stdout=subprocess.PIPE, text=True)

    def lateness(self):
        """The lateness of every sleep, once all have ended."""
        out, _ = self.proc.communicate(timeout=60)
        return [float(v) for v in out.split()]


def yardstick_path(run):
    """How the yardstick said its window surface reaches the screen."""
    for line in run["stderr"].splitlines():
        if line.startswith("yardstick: window surface: "):
            return line[len("yardstick: window surface: "):]
    return "path unknown"


def scratch_dir(build, driver):
    path = tempfile.mkdtemp(prefix="balls-bench-")
    if driver:
        shutil.copy(os.path.join(build, "EGAVGA.DRV"), path)
    return path


def measure_window_program(build, argv, display, driver):
    """A run in the 640 x 480 window: start-up, CPU over 20 frames, frame timing, peak RSS."""
    cwd = scratch_dir(build, driver)
    try:
        run = Run(argv, display, cwd, os.path.join(build, "refresh_probe.so"))
        try:
            frames = run.wait_frames(1, 10)
            startup = (frames[0][1] - run.start_ns) / 1e6
            size = frames[0][2:4]
            cpu, measured = run.cpu_over_frames(1)
            timing = frame_timing(run, measured)
            gl = sorted(n for n in loaded_libraries(run.proc.pid)
                        if n.startswith(("libGL", "libEGL", "libgallium", "swrast", "libLLVM")))
        finally:
            status = run.stop()
        if status != 0:
            raise MeasurementError(f"{argv[0]} ended with status {status}: {run.stderr_text()}")
        return {"startup": startup, "size": size, "cpu": cpu, "rss": run.peak_rss_mb(),
                "gl": gl, "stderr": run.stderr_text(), **timing}
    finally:
        shutil.rmtree(cwd, ignore_errors=True)


def measure_startup(build, argv, display):
    """Start of the process to the end of its first frame refresh, ms."""
    cwd = scratch_dir(build, True)
    try:
        run = Run(argv, display, cwd, os.path.join(build, "refresh_probe.so"))
        try:
            frames = run.wait_frames(1, 10)
            return (frames[0][1] - run.start_ns) / 1e6
        finally:
            run.stop()
    finally:
        shutil.rmtree(cwd, ignore_errors=True)


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env=clean_env(display), capture_output=True,
                          text=True, timeout=20)


def measure_full_screen(build, balls):
    """CPU over 20 frames in desktop full screen on a 1920 x 1080 screen."""
    with Xvfb(FULL_SCREEN) as x:
        cwd = scratch_dir(build, True)
        try:
            run = Run([balls], x.display, cwd, os.path.join(build, "refresh_probe.so"))
            try:
                run.wait_frames(1, 10)
                found = xdotool(x.display, "search", "--sync", "--onlyvisible", "--pid",
                                str(run.proc.pid))
                window = found.stdout.split()[0] if found.stdout.split() else None
                if window is None:
                    raise MeasurementError("full screen: no window found")
                xdotool(x.display, "windowfocus", "--sync", window)
                xdotool(x.display, "key", "alt+Return")
                # The first frame refresh at the full size after the toggle.
                deadline = time.monotonic() + 5
                while True:
                    frames = run.frames()
                    full = [i for i, f in enumerate(frames) if tuple(f[2:4]) == (1920, 1080)]
                    if full:
                        break
                    if time.monotonic() > deadline:
                        sizes = sorted({tuple(r[2:4]) for r in run.log.refreshes})
                        raise MeasurementError(f"full screen: no 1920 x 1080 refresh "
                                               f"(sizes seen: {sizes})")
                    time.sleep(0.02)
                cpu, measured = run.cpu_over_frames(full[0])
                if any(tuple(f[2:4]) != (1920, 1080) for f in measured):
                    raise MeasurementError("full screen: left full screen while measured")
                timing = frame_timing(run, measured)
            finally:
                status = run.stop()
            if status != 0:
                raise MeasurementError(f"full screen: status {status}: {run.stderr_text()}")
            return {"cpu": cpu, **timing}
        finally:
            shutil.rmtree(cwd, ignore_errors=True)


def measure_trace(build):
    """CPU seconds of the long replay, each of TRACE_RUNS runs."""
    times = []
    for _ in range(TRACE_RUNS):
        with tempfile.TemporaryFile() as err:
            proc = subprocess.Popen([os.path.join(build, "balls-trace"), "--frames",
                                     str(TRACE_FRAMES), "--every", "0"],
                                    stdout=subprocess.PIPE, stderr=err)
            out = proc.stdout.read()
            proc.stdout.close()
            _, status, rusage = os.wait4(proc.pid, 0)
            proc.returncode = os.waitstatus_to_exitcode(status)
            if proc.returncode != 0 or not out.startswith(str(TRACE_FRAMES).encode() + b" "):
                err.seek(0)
                raise MeasurementError(f"balls-trace failed ({proc.returncode}): "
                                       f"{err.read().decode(errors='replace')}")
        times.append(rusage.ru_utime + rusage.ru_stime)
    return times


def measure_benchmarks(build):
    """Median time per iteration of each Google benchmark, in ns."""
    proc = subprocess.run([os.path.join(build, "balls_bench"), "--benchmark_format=json",
                           "--benchmark_repetitions=5", "--benchmark_min_time=0.2",
                           "--benchmark_report_aggregates_only=true"],
                          capture_output=True, text=True, timeout=300)
    if proc.returncode != 0:
        raise MeasurementError(f"balls_bench failed: {proc.stderr}")
    results = {}
    for b in json.loads(proc.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
            results[b["run_name"]] = b["cpu_time"] * scale
    return results


# --- The table. ---

class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, measured, target, holds):
        self.rows.append((figure, measured, target,
                          "—" if holds is None else ("yes" if holds else "NO")))

    def misses(self):
        return [r for r in self.rows if r[3] == "NO"]

    def print(self):
        header = ("figure", "measured", "target", "holds")
        widths = [max(len(r[i]) for r in self.rows + [header]) for i in range(4)]

        def line(cells):
            return "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
        print(line(header))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print(line(r))


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    balls = os.path.join(build, "balls")
    yardstick = os.path.join(build, "yardstick")
    for name in ("balls", "EGAVGA.DRV", "balls-trace", "balls_bench", "yardstick",
                 "refresh_probe.so"):
        if not os.path.exists(os.path.join(build, name)):
            print(f"run_bench: {name} is missing from {build}", file=sys.stderr)
            return 2
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            print(f"run_bench: {tool} is not installed", file=sys.stderr)
            return 2

    print(f"Measuring (about {2 + 5 * (FRAMES + 3) * FRAME_MS // 1000} s)...", flush=True)
    try:
        with Xvfb(WINDOW_SCREEN) as x:
            shm = measure_window_program(build, [yardstick], x.display, False)
            gpu = measure_window_program(build, [yardstick, "--accelerated"], x.display, False)
            sleeper = Sleeper(FRAMES + 3)
            main_run = measure_window_program(build, [balls], x.display, True)
            machine = sleeper.lateness()
            startups = [main_run["startup"]] + [measure_startup(build, [balls], x.display)
                                                 for _ in range(STARTUP_RUNS - 1)]
        full = measure_full_screen(build, balls)
        bench = measure_benchmarks(build)
        trace = measure_trace(build)
    except (MeasurementError, RuntimeError, subprocess.TimeoutExpired, OSError) as e:
        print(f"run_bench: {e}", file=sys.stderr)
        return 2

    t = Table()
    w, h = main_run["size"]
    t.add(f"CPU, {FRAMES} frames after start-up, {w} x {h} window",
          f"{main_run['cpu']:.3f} % of a core", "< 0.5 %", main_run["cpu"] < 0.5)
    t.add("frame period, mean", f"{main_run['period_mean']:.3f} ms", "< 581 ms",
          main_run["period_mean"] < FRAME_MS + 1)
    t.add("frame period, longest", f"{main_run['period_max']:.3f} ms", "<= 582 ms",
          main_run["period_max"] <= FRAME_MS + 2)
    t.add(f"this machine: a bare {FRAME_MS} ms sleep, late by, mean / longest",
          f"{statistics.mean(machine):.3f} / {max(machine):.3f} ms", "—", None)
    t.add("one frame's work: end of pause to end of refresh, mean",
          f"{main_run['work_mean']:.3f} ms", "< 1 ms", main_run["work_mean"] < 1)
    t.add("one frame's work, longest", f"{main_run['work_max']:.3f} ms", "—", None)
    t.add("pause: its last sleep late by, mean / longest",
          "no sleep ends the pause" if main_run["late_mean"] is None else
          f"{main_run['late_mean']:.3f} / {main_run['late_max']:.3f} ms", "—", None)
    t.add("pause: event waits per frame / wait past its timeout",
          f"{main_run['wakes_mean']:.2f} / " + (
              "—" if main_run["overshoot_mean"] is None else
              f"{main_run['overshoot_mean']:.3f} ms"), "—", None)
    t.add("refresh call (SDL_UpdateWindowSurface), mean", f"{main_run['refresh_mean']:.3f} ms",
          "—", None)
    startup = statistics.median(startups)
    t.add(f"start to first refresh with the balls, median of {STARTUP_RUNS}",
          f"{startup:.1f} ms", "< 150 ms", startup < 150)
    limit = 1.25 * shm["rss"]
    t.add("peak resident memory", f"{main_run['rss']:.1f} MB", f"<= {limit:.1f} MB (1.25 x)",
          main_run["rss"] <= limit)
    t.add("OpenGL libraries loaded by balls", ", ".join(main_run["gl"]) or "none", "—", None)
    for run, label in ((shm, "yardstick, hint 0"), (gpu, "yardstick, SDL default")):
        t.add(f"{label}, {yardstick_path(run)}: peak RSS, CPU, start",
              f"{run['rss']:.1f} MB, {run['cpu']:.3f} %, {run['startup']:.0f} ms", "—", None)
    t.add(f"CPU, {FRAMES} frames, desktop full screen 1920 x 1080",
          f"{full['cpu']:.3f} % of a core", "< 1 %", full["cpu"] < 1)
    t.add("full screen: one frame's work, mean / frame period, longest",
          f"{full['work_mean']:.3f} / {full['period_max']:.3f} ms", "—", None)
    for name, label in (("BM_FrameStep", "benchmark: frame step (hide, move, collide)"),
                        ("BM_Frame", "benchmark: one frame's drawing and arithmetic")):
        if name not in bench:
            print(f"run_bench: benchmark {name} is missing", file=sys.stderr)
            return 2
        t.add(f"{label}, median", f"{bench[name] / 1000:.3f} us", "< 1 ms", bench[name] < 1e6)
    trace_cpu = statistics.median(trace)
    t.add(f"balls-trace --frames {TRACE_FRAMES} --every 0, CPU, median of {TRACE_RUNS}",
          f"{trace_cpu:.3f} s", "< 0.4 s", trace_cpu < 0.4)
    print()
    t.print()
    misses = t.misses()
    print()
    print("Every figure holds." if not misses else
          f"{len(misses)} figure(s) miss: " + "; ".join(r[0] for r in misses))
    return 1 if misses else 0


if __name__ == "__main__":
    sys.exit(main())
