#!/usr/bin/env python3
"""Measures the program's performance figures from outside and prints them in one table.

    python3 bench/run_bench.py BUILD_DIR [--no-wayland]

BUILD_DIR is a release build with the benchmarks (make bench makes one): it holds balls,
EGAVGA.DRV, balls-trace, balls_bench, yardstick, plain_loop, exec_stamp, child_peak,
xlib_floor and refresh_probe.so.

Every figure is a ratio to an anchor measured in the same run, on the real processes, each in a
scratch folder of its own, on X servers (and a Wayland compositor) started here:
- refresh_probe.so, loaded with LD_PRELOAD, logs the monotonic time of every window refresh,
  event wait and sleep the program makes. The frame refresh is the one at the start of each
  pause; the frame period is the time between two of them.
- Start-up is timed from the exec of the program (exec_stamp writes the clock and execs it in
  place) to the end of its first frame refresh.
- CPU time is the run time of all the threads of the program and, beside it, of the X server
  (/proc/PID/task/*/schedstat), read in the middle of a pause before and after 20 frames.
- Peak memory of a running program is its own VmHWM (/proc/PID/status), read just before it
  is stopped. A short-lived program runs under child_peak, a small C launcher that forks before
  it allocates anything, so that no parent's peak is counted in the child's ru_maxrss.
- Full screen: a 1920 x 1080 X server with the window manager the tests use; Alt+Enter typed
  into the window with xdotool; a screenshot of the whole screen lands in BUILD_DIR.
- Wayland: headless sway run as an unprivileged user, the program and the yardstick's paths.

Exit status 0 when every target holds, 1 when one misses, 2 when a measurement fails.
"""
import glob
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import traceback

# The private X server of the end-to-end tests; no bytecode left in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Xvfb  # noqa: E402

FRAME_MS = 580
FRAMES = 20                # frames of a CPU measurement
PUT_GAP_NS = 1_000_000    # puts closer than this belong to one present
SAMPLE_DELAY_S = 0.1       # a CPU sample is taken this long into a pause
HOLD_UP_S = 1.2            # the program is stopped this long to show whether it catches up
TRACE_FRAMES = 164711
TRACE_RUNS = 5
STARTUP_RUNS = 3
WINDOW_SCREEN = "1024x768x24"   # the window opens at 640 x 480 here
FULL_SCREEN = (1920, 1080)
MODE = (640, 480)
BIG_MODE = (4096, 4096)
NOBODY = 65534             # sway refuses to run as root
PALETTE = {(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
           (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
           (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
           (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)}
GL_LIBRARIES = ("libGL", "libEGL", "libGLES", "libgallium", "swrast", "libLLVM", "libvulkan")


class MeasurementError(Exception):
    pass


# --- Processes. ---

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


def vm_hwm_mb(pid):
    """The process's own resident peak so far (VmHWM), in MB of 10^6 bytes."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024 / 1e6
    raise MeasurementError(f"no VmHWM for process {pid}")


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


def gl_libraries(pid):
    return sorted(n for n in loaded_libraries(pid) if n.startswith(GL_LIBRARIES))


# --- The probe's log. ---

class ProbeLog:
    """The lines refresh_probe.so has written so far, split into refreshes, waits and sleeps."""

    def __init__(self, path):
        self.path = path
        self.refreshes = []   # (start, end, width, height), ns
        self.waits = []       # (start, end, timeout ms, result)
        self.sleeps = []      # (start, end, time asked for or -1, clock)
        self._offset = 0
        self._partial = b""
        self._puts_end = None  # the end of the last put, while the refresh it began goes on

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
            if kind == "put":
                # The puts of one present, one right after another, are one refresh.
                if self._puts_end is not None and values[0] - self._puts_end < PUT_GAP_NS:
                    self.refreshes[-1] = (self.refreshes[-1][0], values[1], *values[2:])
                else:
                    self.refreshes.append(values)
                self._puts_end = values[1]
                continue
            self._puts_end = None
            if kind == "poll":  # an event wait timed in nanoseconds
                kind = "wait"
                values = (values[0], values[1], values[2] / 1e6 if values[2] >= 0 else -1,
                          values[3])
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

    def refreshes_after_pauses(self, since):
        """The refreshes after `since` that follow a wait or a sleep: one per frame however
        short its pause, and however many refreshes a frame makes."""
        pause_ends = sorted(w[1] for w in self.waits + self.sleeps)
        starts = []
        last = since
        for r in self.refreshes:
            if r[0] <= since:
                continue
            if any(last <= end <= r[0] for end in pause_ends):
                starts.append(r)
                last = r[0]
        return starts

    def cycles_after(self, since, count=3):
        """From the end of each pause to the end of the next, for the first `count` frames that
        start after `since`, in ms; None while the log holds fewer. Each is a frame's work and a
        whole pause when the pause is timed from its own start, and shorter than a pause when
        its deadline is chained to the previous one and the program catches up."""
        starts = self.refreshes_after_pauses(since)
        if len(starts) < count + 1:
            return None
        ends = [self.pause_end_before(r[0]) for r in starts[:count + 1]]
        return [(b - a) / 1e6 for a, b in zip(ends, ends[1:])]

    def pause_end_before(self, t):
        """The end of the last event wait or sleep that ended by t, or None."""
        ends = [w[1] for w in self.waits + self.sleeps if w[1] <= t]
        return max(ends) if ends else None

    def waits_between(self, t0, t1):
        return [w for w in self.waits if t0 <= w[0] < t1]


class Run:
    """One process under the probe, from its exec to its end. `prefix` runs it through another
    command that execs it in place (setpriv), as `uid`."""

    def __init__(self, build, argv, env, cwd, prefix=(), uid=None):
        self.name = os.path.basename(argv[0])
        self.log_path = os.path.join(cwd, "refresh-probe.log")
        self.stamp_path = os.path.join(cwd, "exec-stamp")
        if uid is not None:
            # The probe is loaded into the prefix command too, which runs as root: the log must
            # exist and belong to the user before it opens it.
            open(self.log_path, "w").close()
            os.chown(self.log_path, uid, uid)
        env = dict(env)
        env["LD_PRELOAD"] = os.path.join(build, "refresh_probe.so")
        env["REFRESH_PROBE_LOG"] = self.log_path
        self.stderr = open(os.path.join(cwd, "stderr.txt"), "w+b")
        self.log = ProbeLog(self.log_path)
        # A session of its own: no controlling terminal, so console text goes to stderr.
        self.proc = subprocess.Popen(
            [*prefix, os.path.join(build, "exec_stamp"), self.stamp_path, *argv], cwd=cwd,
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.stderr,
            start_new_session=True)
        self.returncode = None
        self.peak_mb = None
        self.gl = []
        self._stderr_text = None

    def exec_ns(self):
        with open(self.stamp_path) as f:
            return int(f.read())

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
            if self.ended():
                raise MeasurementError(f"{self.name} ended early (status {self.returncode}): "
                                       f"{self.stderr_text()}")
            if time.monotonic() > deadline:
                raise MeasurementError(f"{self.name}: {len(frames)} of {count} frames "
                                       f"after {timeout} s")
            time.sleep(0.01)

    def sleep_into_pause(self, frame):
        wake = frame[1] / 1e9 + SAMPLE_DELAY_S
        time.sleep(max(0.0, wake - time.monotonic()))

    def cpu_over_frames(self, first_index, server_pid=None, count=FRAMES):
        """Shares of one core the process and the server used over `count` frames after frame
        `first_index`. Returns (process %, server %, the frames measured)."""
        frames = self.wait_frames(first_index + 1, 10)
        self.sleep_into_pause(frames[first_index])
        t0, c0, s0 = time.monotonic_ns(), cpu_ns(self.proc.pid), server_pid and cpu_ns(
            server_pid)
        frames = self.wait_frames(first_index + count + 1, (count + 5) * FRAME_MS / 1000)
        self.sleep_into_pause(frames[first_index + count])
        t1, c1, s1 = time.monotonic_ns(), cpu_ns(self.proc.pid), server_pid and cpu_ns(
            server_pid)
        own = 100.0 * (c1 - c0) / (t1 - t0)
        server = 100.0 * (s1 - s0) / (t1 - t0) if server_pid else None
        return own, server, frames[first_index:first_index + count + 1]

    def hold_up(self):
        """Stops the process for HOLD_UP_S in the middle of a pause, lets it go on, and returns
        the time from each pause's end to the next over the three frames that follow, in ms."""
        frames = self.wait_frames(len(self.frames()) + 1, 5)
        self.sleep_into_pause(frames[-1])
        os.kill(self.proc.pid, signal.SIGSTOP)
        time.sleep(HOLD_UP_S)
        resumed = time.monotonic_ns()
        os.kill(self.proc.pid, signal.SIGCONT)
        deadline = time.monotonic() + 4 * FRAME_MS / 1000 + 5
        while True:
            self.log.update()
            cycles = self.log.cycles_after(resumed)
            if cycles is not None:
                return cycles
            if self.ended() or time.monotonic() > deadline:
                starts = self.log.refreshes_after_pauses(resumed)
                seen = [round((r[0] - resumed) / 1e6, 1) for r in self.log.refreshes
                        if r[0] > resumed]
                ends = [round((w[1] - resumed) / 1e6, 1) for w in self.log.waits + self.log.sleeps
                        if w[1] > resumed]
                raise MeasurementError(f"{self.name}: {len(starts)} frames after the hold-up "
                                       f"(refreshes at {seen} ms, pauses ending at "
                                       f"{sorted(ends)} ms after it)")
            time.sleep(0.02)

    def ended(self):
        """True once the process has ended; keeps its status."""
        if self.returncode is None and self.proc.poll() is not None:
            self.returncode = self.proc.returncode
        return self.returncode is not None

    def stop(self, sig=signal.SIGTERM, timeout=5):
        """Reads the process's peak memory and libraries, asks it to end with `sig` and waits
        for it; returns its exit status."""
        if not self.ended():
            try:
                self.peak_mb = vm_hwm_mb(self.proc.pid)
                self.gl = gl_libraries(self.proc.pid)
            except (OSError, MeasurementError):
                pass  # it has just ended: no peak
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                raise MeasurementError(f"{self.name} did not end on {sig.name}")
            self.returncode = self.proc.returncode
        if self._stderr_text is None:
            self._stderr_text = self.stderr_text()
            self.stderr.close()
        return self.returncode


# --- Figures. ---

def frame_timing(run, frames):
    """Period, pause and work statistics over consecutive frame refreshes, in ms."""
    periods = [(b[0] - a[0]) / 1e6 for a, b in zip(frames, frames[1:])]
    work = []       # end of a pause to the end of the next frame refresh
    ends = []       # the end of each pause
    late = []       # the pause's last sleep past the time it asked for
    overshoot = []  # the pause's longest event wait past its own timeout
    wakes = []      # event waits per pause
    for a, b in zip(frames, frames[1:]):
        end = run.log.pause_end_before(b[0])
        waits = run.log.waits_between(a[0], b[0])
        if end is None or end < a[1] or not waits:
            raise MeasurementError(f"{run.name}: a pause without an event wait")
        work.append((b[1] - end) / 1e6)
        ends.append(end)
        wakes.append(len(waits))
        longest = max(waits, key=lambda w: w[2])
        if longest[2] > 0:
            overshoot.append((longest[1] - longest[0]) / 1e6 - longest[2])
        sleeps = [s for s in run.log.sleeps if a[0] <= s[0] < b[0]]
        if sleeps and sleeps[-1][1] == end and sleeps[-1][2] >= 0:
            late.append((sleeps[-1][1] - sleeps[-1][2]) / 1e6)
    # One pause's end to the next: the frame's work, then a whole pause from its own start.
    # A deadline chained to the previous one would make some of these shorter than a pause.
    cycles = [(b - a) / 1e6 for a, b in zip(ends, ends[1:])]
    return {
        "period_mean": statistics.mean(periods),
        "period_max": max(periods),
        "cycle_min": min(cycles),
        "cycle_max": max(cycles),
        "work_mean": statistics.mean(work),
        "work_max": max(work),
        "late_mean": statistics.mean(late) if late else None,
        "late_max": max(late) if late else None,
        "overshoot_mean": statistics.mean(overshoot) if overshoot else None,
        "wakes_mean": statistics.mean(wakes),
        "refresh_mean": statistics.mean((f[1] - f[0]) / 1e6 for f in frames),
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


def yardstick_path(stderr):
    """How the yardstick said its picture reaches the screen."""
    for line in stderr.splitlines():
        if line.startswith("yardstick: path: "):
            return line[len("yardstick: path: "):]
    return "path unknown"


class Scratch:
    """A scratch folder for one run, with a copy of the driver file, owned by `uid`."""

    def __init__(self, build, uid=None):
        self.path = tempfile.mkdtemp(prefix="balls-bench-")
        shutil.copy(os.path.join(build, "EGAVGA.DRV"), self.path)
        if uid is not None:
            for p in (self.path, os.path.join(self.path, "EGAVGA.DRV")):
                os.chown(p, uid, uid)

    def __enter__(self):
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


def measure_window(build, argv, x, timing=False, hold_up=False):
    """A run in the window: exec to first picture, program and server CPU over 20 frames,
    frame timing, peak memory."""
    with Scratch(build) as cwd:
        run = Run(build, argv, clean_env(x.display), cwd)
        try:
            frames = run.wait_frames(1, 10)
            result = {"startup": (frames[0][1] - run.exec_ns()) / 1e6, "size": frames[0][2:4]}
            result["cpu"], result["xcpu"], measured = run.cpu_over_frames(1, x.proc.pid)
            if timing:
                result.update(frame_timing(run, measured))
            if hold_up:
                result["after_hold_up"] = run.hold_up()
        finally:
            status = run.stop()
        if status != 0:
            raise MeasurementError(f"{run.name} ended with status {status}: {run.stderr_text()}")
        if run.peak_mb is None:
            raise MeasurementError(f"{run.name} ended before its peak memory was read")
        result.update(peak=run.peak_mb, gl=run.gl, stderr=run.stderr_text())
        return result


def measure_startup(build, argv, display):
    """Exec of the program to the end of its first frame refresh, ms."""
    with Scratch(build) as cwd:
        run = Run(build, argv, clean_env(display), cwd)
        try:
            frames = run.wait_frames(1, 10)
            return (frames[0][1] - run.exec_ns()) / 1e6
        finally:
            run.stop()


def measure_path(build, argv, env, prefix=(), uid=None):
    """A short run that only shows pictures: its own peak memory, the GL libraries it maps, exec
    to first picture, and the path it said it took. None for the start when it shows none."""
    with Scratch(build, uid) as cwd:
        run = Run(build, argv, env, cwd, prefix, uid)
        startup, error = None, None
        try:
            frames = run.wait_frames(2, 10)
            startup = (frames[0][1] - run.exec_ns()) / 1e6
        except MeasurementError as e:
            error = str(e).splitlines()[0][:100]
        finally:
            run.stop()
        return {"peak": run.peak_mb, "gl": run.gl, "startup": startup, "error": error,
                "path": yardstick_path(run.stderr_text())}


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env=clean_env(display), capture_output=True,
                          text=True, timeout=20)


class WindowManager:
    """The window manager of the full-screen tests on the server `x`, ended by its id."""

    def __init__(self, x):
        if shutil.which("evilwm") is None:
            raise MeasurementError("evilwm is not installed")
        # The server's built-in "fixed" font: a bare machine has no font packages.
        self.proc = subprocess.Popen(["evilwm", "-fn", "fixed"], env=clean_env(x.display),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while "_NET_SUPPORTING_WM_CHECK(WINDOW)" not in subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=clean_env(x.display),
                capture_output=True, text=True, timeout=10).stdout:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.stop()
                raise MeasurementError("the window manager did not start")
            time.sleep(0.05)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def read_ppm(data):
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not header:
        raise MeasurementError("a screenshot that is no PPM")
    width, height = int(header[1]), int(header[2])
    rgb = data[header.end():]
    if len(rgb) != width * height * 3:
        raise MeasurementError("a truncated screenshot")
    return width, height, rgb


def check_full_screen_picture(path):
    """None when the screenshot at `path` shows the whole picture at twice its size, centred,
    in the 16 colours, with the frame in place and black bars; else what is wrong."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True,
                         timeout=30)
    if ppm.returncode != 0:
        raise MeasurementError(f"convert {path}: {ppm.stderr.decode(errors='replace')}")
    return check_full_screen_rgb(*read_ppm(ppm.stdout))


def check_full_screen_rgb(width, height, rgb):
    """check_full_screen_picture on the screen's RGB bytes, row by row."""
    if (width, height) != FULL_SCREEN:
        return f"the screen is {width} x {height}"
    scale = min(width // MODE[0], height // MODE[1])
    ox, oy = (width - MODE[0] * scale) // 2, (height - MODE[1] * scale) // 2
    row_bytes = width * 3
    black_row = bytes(row_bytes)
    for y in list(range(oy)) + list(range(oy + MODE[1] * scale, height)):
        if rgb[y * row_bytes:(y + 1) * row_bytes] != black_row:
            return f"the bar above or below the picture is not black in screen row {y}"
    for y in range(oy, oy + MODE[1] * scale):
        row = rgb[y * row_bytes:(y + 1) * row_bytes]
        if row[:ox * 3] != bytes(ox * 3) or row[(ox + MODE[0] * scale) * 3:] != bytes(ox * 3):
            return f"a side bar is not black in screen row {y}"

    def mode_pixel(mx, my):
        colours = {tuple(rgb[((oy + my * scale + dy) * width + ox + mx * scale + dx) * 3:][:3])
                   for dx in range(scale) for dy in range(scale)}
        return colours.pop() if len(colours) == 1 else None

    for my in range(MODE[1]):
        for mx in range(MODE[0]):
            i = ((oy + my * scale) * width + ox + mx * scale) * 3
            if tuple(rgb[i:i + 3]) not in PALETTE:
                return f"mode pixel ({mx}, {my}) is {tuple(rgb[i:i + 3])}, not a standard colour"
    white, black = (255, 255, 255), (0, 0, 0)
    right, bottom = MODE[0] - 2, MODE[1] - 2
    for mx in (1, 100, 320, right):
        for my, want in ((0, black), (MODE[1] - 1, black)):
            if mode_pixel(mx, my) != want:
                return f"mode pixel ({mx}, {my}) should be black, outside the frame"
    for my in (1, 240, bottom):
        for mx, want in ((0, black), (MODE[0] - 1, black)):
            if mode_pixel(mx, my) != want:
                return f"mode pixel ({mx}, {my}) should be black, outside the frame"
    # The frame line can lose pixels where a ball's hiding crossed it: most of it is there.
    top = sum(mode_pixel(mx, 1) == white for mx in range(1, right + 1))
    left = sum(mode_pixel(1, my) == white for my in range(1, bottom + 1))
    if top < 0.8 * right or left < 0.8 * bottom:
        return f"the frame is not at {scale}x from ({ox}, {oy}): {top} of its top line, " \
               f"{left} of its left line"
    return None


def measure_full_screen(build):
    """Program and yardstick in desktop full screen at 1920 x 1080 under the window manager:
    program and server CPU over 20 frames, and a screenshot of the program's picture."""
    size = "%dx%dx24" % FULL_SCREEN
    shot = os.path.join(build, "bench-fullscreen.png")
    with Xvfb(size) as x, WindowManager(x):
        with Scratch(build) as cwd:
            run = Run(build, [os.path.join(build, "balls")], clean_env(x.display), cwd)
            try:
                run.wait_frames(1, 10)
                found = xdotool(x.display, "search", "--sync", "--onlyvisible", "--pid",
                                str(run.proc.pid))
                if not found.stdout.split():
                    raise MeasurementError("full screen: no window found")
                window = found.stdout.split()[0]
                xdotool(x.display, "windowfocus", "--sync", window)
                xdotool(x.display, "key", "alt+Return")
                # The first frame refresh at the full size after the toggle.
                deadline = time.monotonic() + 5
                while True:
                    frames = run.frames()
                    full = [i for i, f in enumerate(frames) if tuple(f[2:4]) == FULL_SCREEN]
                    if full:
                        break
                    if time.monotonic() > deadline:
                        sizes = sorted({tuple(r[2:4]) for r in run.log.refreshes})
                        raise MeasurementError(f"full screen: no 1920 x 1080 refresh "
                                               f"(sizes seen: {sizes})")
                    time.sleep(0.02)
                cpu, xcpu, measured = run.cpu_over_frames(full[0], x.proc.pid)
                if any(tuple(f[2:4]) != FULL_SCREEN for f in measured):
                    raise MeasurementError("full screen: left full screen while measured")
                timing = frame_timing(run, measured)
                # The screenshot in the middle of the next pause, outside the measured frames.
                frames = run.wait_frames(len(run.frames()) + 1, 5)
                run.sleep_into_pause(frames[-1])
                taken = subprocess.run(["import", "-display", x.display, "-window", "root",
                                        shot], capture_output=True, timeout=30)
                if taken.returncode != 0:
                    raise MeasurementError(f"full screen: no screenshot: {taken.stderr}")
            finally:
                status = run.stop()
            if status != 0:
                raise MeasurementError(f"full screen: status {status}: {run.stderr_text()}")
        picture = check_full_screen_picture(shot)
        with Scratch(build) as cwd:
            stick = Run(build, [os.path.join(build, "yardstick"), "--fullscreen"],
                        clean_env(x.display), cwd)
            try:
                frames = stick.wait_frames(2, 10)
                if tuple(frames[1][2:4]) != FULL_SCREEN:
                    raise MeasurementError(f"yardstick --fullscreen: refreshes at "
                                           f"{frames[1][2:4]}")
                ycpu, yxcpu, _ = stick.cpu_over_frames(1, x.proc.pid)
            finally:
                stick.stop()
        return {"cpu": cpu, "xcpu": xcpu, "ycpu": ycpu, "yxcpu": yxcpu, "picture": picture,
                "shot": shot, **timing}


def run_child_peak(build, argv, stdout=subprocess.DEVNULL):
    """Runs argv under child_peak: (status, peak MB, CPU s, launcher's own peak MB, stdout)."""
    with tempfile.TemporaryDirectory(prefix="balls-bench-") as tmp:
        result = os.path.join(tmp, "peak")
        proc = subprocess.run([os.path.join(build, "child_peak"), result, *argv], cwd=tmp,
                              stdout=stdout, stderr=subprocess.PIPE, timeout=120)
        try:
            with open(result) as f:
                status, maxrss, user, system, own = (int(v) for v in f.read().split())
        except (OSError, ValueError) as e:
            raise MeasurementError(f"child_peak {argv[0]}: {e}: {proc.stderr}")
        if status != 0:
            raise MeasurementError(f"{os.path.basename(argv[0])} ended with {status}: "
                                   f"{proc.stderr.decode(errors='replace')}")
        return (status, maxrss * 1024 / 1e6, (user + system) / 1e9, own * 1024 / 1e6,
                proc.stdout)


def measure_replay(build):
    """CPU seconds of the long replay and of the plain loop, TRACE_RUNS each, interleaved;
    both must end in the same state."""
    trace = [os.path.join(build, "balls-trace"), "--frames", str(TRACE_FRAMES), "--every", "0"]
    plain = [os.path.join(build, "plain_loop"), str(TRACE_FRAMES)]
    times = {"trace": [], "plain": []}
    lines = {}
    for _ in range(TRACE_RUNS):
        for name, argv in (("trace", trace), ("plain", plain)):
            _, _, cpu, _, out = run_child_peak(build, argv, stdout=subprocess.PIPE)
            times[name].append(cpu)
            lines[name] = out.decode().strip().splitlines()[-1] if out.strip() else ""
    if lines["trace"] != lines["plain"] or not lines["trace"].startswith(f"{TRACE_FRAMES} "):
        raise MeasurementError(f"the plain loop and balls-trace end apart after "
                               f"{TRACE_FRAMES} frames:\n  {lines['trace']}\n  {lines['plain']}")
    return times


def measure_replay_screen(build):
    """Peak memory of balls-trace --screen in the largest mode, and the launcher's own."""
    with tempfile.TemporaryDirectory(prefix="balls-bench-") as tmp:
        png = os.path.join(tmp, "screen.png")
        _, peak, _, own, _ = run_child_peak(build, [
            os.path.join(build, "balls-trace"), "--frames", "1", "--mode",
            "%dx%dx16" % BIG_MODE, "--screen", png])
        with open(png, "rb") as f:
            head = f.read(24)
        if head[:8] != b"\x89PNG\r\n\x1a\n" or (int.from_bytes(head[16:20], "big"),
                                                 int.from_bytes(head[20:24], "big")) != BIG_MODE:
            raise MeasurementError("balls-trace --screen wrote no PNG of the mode's size")
        return peak, own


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


# --- Wayland. ---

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


# --- The table. ---

class Table:
    header = ("figure", "balls", "anchor, same run", "ratio", "target", "holds")

    def __init__(self):
        self.rows = []

    def add(self, figure, measured, anchor="—", ratio=None, target="—", holds=None):
        self.rows.append((figure, measured, anchor,
                          "—" if ratio is None else f"{ratio:.2f}", target,
                          "—" if holds is None else ("yes" if holds else "NO")))

    def misses(self):
        return [r for r in self.rows if r[5] == "NO"]

    def print(self):
        widths = [max(len(r[i]) for r in self.rows + [self.header]) for i in range(6)]

        def line(cells):
            return "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"
        print(line(self.header))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print(line(r))


def cpu_pair(own, server):
    return f"{own:.3f} % + X {server:.3f} % = {own + server:.3f} %"


def add_window_rows(t, main, stick, startups, stick_startups, machine):
    w, h = main["size"]
    ours, theirs = main["cpu"] + main["xcpu"], stick["cpu"] + stick["xcpu"]
    t.add(f"idle CPU, {FRAMES} frames, {w} x {h} window, program + X server",
          cpu_pair(main["cpu"], main["xcpu"]),
          "yardstick " + cpu_pair(stick["cpu"], stick["xcpu"]), ours / theirs, "<= 0.5 x",
          ours <= 0.5 * theirs)
    t.add("peak memory (own VmHWM before the stop)", f"{main['peak']:.1f} MB",
          f"yardstick {stick['peak']:.1f} MB", main["peak"] / stick["peak"], "<= 1.25 x",
          main["peak"] <= 1.25 * stick["peak"])
    ours, theirs = statistics.median(startups), statistics.median(stick_startups)
    t.add(f"exec to first picture, median of {STARTUP_RUNS}", f"{ours:.1f} ms",
          f"yardstick {theirs:.1f} ms", ours / theirs, "<= 0.6 x", ours <= 0.6 * theirs)
    sleeps = f"bare {FRAME_MS} ms sleep late by {statistics.mean(machine):.3f} / " \
             f"{max(machine):.3f} ms"
    t.add("frame period, mean / longest",
          f"{main['period_mean']:.3f} / {main['period_max']:.3f} ms", sleeps, None,
          "< 581 / <= 582 ms", main["period_mean"] < FRAME_MS + 1 and
          main["period_max"] <= FRAME_MS + 2)
    t.add("pause end to pause end (work, then a pause from its own start), min / max",
          f"{main['cycle_min']:.3f} / {main['cycle_max']:.3f} ms", "—", None,
          ">= 580 / < 581 ms",
          main["cycle_min"] >= FRAME_MS and main["cycle_max"] < FRAME_MS + 1)
    after = main["after_hold_up"]
    t.add(f"after a {HOLD_UP_S} s hold-up: the next 3 pause ends to pause ends, min",
          f"{min(after):.3f} ms", "—", None, ">= 580 ms (no catch-up)", min(after) >= FRAME_MS)
    t.add("one frame's work: end of pause to end of refresh, mean / longest",
          f"{main['work_mean']:.3f} / {main['work_max']:.3f} ms", "—", None, "< 1 ms (mean)",
          main["work_mean"] < 1)
    t.add("pause: its last sleep late by, mean / longest",
          "no sleep ends the pause" if main["late_mean"] is None else
          f"{main['late_mean']:.3f} / {main['late_max']:.3f} ms")
    t.add("pause: event waits per frame / wait past its timeout",
          f"{main['wakes_mean']:.2f} / " + (
              "—" if main["overshoot_mean"] is None else f"{main['overshoot_mean']:.3f} ms"))
    t.add("refresh call, mean", f"{main['refresh_mean']:.3f} ms")
    t.add("OpenGL libraries loaded", ", ".join(main["gl"]) or "none",
          f"yardstick: {yardstick_path(stick['stderr'])}")


def add_full_screen_rows(t, full):
    ours, theirs = full["cpu"] + full["xcpu"], full["ycpu"] + full["yxcpu"]
    t.add(f"CPU, {FRAMES} frames, full screen 1920 x 1080, program + X server",
          cpu_pair(full["cpu"], full["xcpu"]),
          "yardstick " + cpu_pair(full["ycpu"], full["yxcpu"]), ours / theirs, "<= 0.5 x",
          ours <= 0.5 * theirs)
    t.add("full screen: the whole picture 2x, centred, black bars",
          "yes" if full["picture"] is None else full["picture"], "—", None,
          f"as in {os.path.basename(full['shot'])}", full["picture"] is None)
    t.add("full screen: one frame's work, mean / frame period, longest",
          f"{full['work_mean']:.3f} / {full['period_max']:.3f} ms")


def add_replay_rows(t, replay, screen_peak, launcher_peak, bench):
    ours, theirs = statistics.median(replay["trace"]), statistics.median(replay["plain"])
    t.add(f"balls-trace --frames {TRACE_FRAMES} --every 0, CPU, median of {TRACE_RUNS}",
          f"{ours:.3f} s", f"plain C loop {theirs:.3f} s", ours / theirs, "<= 1.5 x",
          ours <= 1.5 * theirs)
    video = BIG_MODE[0] * BIG_MODE[1] / 1e6
    t.add(f"balls-trace --screen at {BIG_MODE[0]} x {BIG_MODE[1]}, peak memory",
          f"{screen_peak:.1f} MB", f"video memory {video:.1f} MB",
          screen_peak / video, f"<= {video + 20:.1f} MB (+ 20 MB)",
          screen_peak <= video + 20)
    t.add("  (launcher's own peak at the fork, the most it can add)", f"{launcher_peak:.1f} MB")
    for name, label in (("BM_FrameStep", "benchmark: frame step (hide, move, collide)"),
                        ("BM_Frame", "benchmark: one frame's drawing and arithmetic")):
        if name not in bench:
            raise MeasurementError(f"benchmark {name} is missing")
        t.add(f"{label}, median", f"{bench[name] / 1000:.3f} us", "—", None, "< 1 ms",
              bench[name] < 1e6)


def add_wayland_rows(t, wayland):
    for label, f in wayland:
        peak = "—" if f["peak"] is None else f"{f['peak']:.1f} MB"
        shown = "picture shown" if f["picture"] else "NO picture" + (
            f" ({f['error']})" if "error" in f else f" ({f['white']} white pixels)")
        libraries = "GL" if f["gl"] else "no GL"
        measured = f"{peak}, {libraries}, {shown}"
        if label == "balls":
            t.add("Wayland (headless sway): balls peak memory", measured, "—", None,
                  "a picture", f["picture"])
        else:
            t.add(f"Wayland: {label}", measured + ("" if f["path"] == "path unknown" else
                                                    f"; {f['path']}"))


def main():
    args = sys.argv[1:]
    wayland = "--no-wayland" not in args
    args = [a for a in args if a != "--no-wayland"]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    build = os.path.abspath(args[0])
    balls = os.path.join(build, "balls")
    yardstick = os.path.join(build, "yardstick")
    for name in ("balls", "EGAVGA.DRV", "balls-trace", "balls_bench", "yardstick", "plain_loop",
                 "exec_stamp", "child_peak", "xlib_floor", "refresh_probe.so"):
        if not os.path.exists(os.path.join(build, name)):
            print(f"run_bench: {name} is missing from {build}", file=sys.stderr)
            return 2
    for tool in ("Xvfb", "xdotool", "xprop", "import", "convert", "evilwm") + (
            ("sway", "grim", "setpriv") if wayland else ()):
        if shutil.which(tool) is None:
            print(f"run_bench: {tool} is not installed", file=sys.stderr)
            return 2

    print("Measuring (about two and a half minutes)...", flush=True)
    t = Table()
    try:
        with Xvfb(WINDOW_SCREEN) as x:
            stick = measure_window(build, [yardstick], x)
            sleeper = Sleeper(FRAMES + 3)
            main_run = measure_window(build, [balls], x, timing=True, hold_up=True)
            machine = sleeper.lateness()
            startups, stick_startups = [main_run["startup"]], [stick["startup"]]
            floor = []
            for _ in range(STARTUP_RUNS - 1):
                startups.append(measure_startup(build, [balls], x.display))
                stick_startups.append(measure_startup(build, [yardstick], x.display))
                floor.append(measure_startup(build, [os.path.join(build, "xlib_floor")],
                                             x.display))
            floor.append(measure_startup(build, [os.path.join(build, "xlib_floor")], x.display))
            accelerated = measure_window(build, [yardstick, "--accelerated"], x)
            renderers = [(name, measure_path(build, [yardstick, "--renderer", name],
                                             clean_env(x.display)))
                         for name in ("software", "opengles2")]
        add_window_rows(t, main_run, stick, startups, stick_startups, machine)
        t.add(f"exec to first picture: a plain Xlib client, median of {STARTUP_RUNS}",
              f"{statistics.median(floor):.1f} ms")
        t.add("X11: yardstick, SDL's default framebuffer: peak, CPU + X, start",
              f"{accelerated['peak']:.1f} MB, {accelerated['cpu']:.3f} % + "
              f"{accelerated['xcpu']:.3f} %, {accelerated['startup']:.0f} ms; "
              f"{yardstick_path(accelerated['stderr'])}")
        for name, f in renderers:
            t.add(f"X11: yardstick, {name} renderer: peak, start",
                  ("—" if f["peak"] is None else f"{f['peak']:.1f} MB") + ", " +
                  ("GL, " if f["gl"] else "no GL, ") + (
                      f"{f['startup']:.0f} ms" if f["error"] is None else f["error"]))
        add_full_screen_rows(t, measure_full_screen(build))
        screen_peak, launcher_peak = measure_replay_screen(build)
        add_replay_rows(t, measure_replay(build), screen_peak, launcher_peak,
                        measure_benchmarks(build))
        if wayland:
            add_wayland_rows(t, measure_wayland(build))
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
