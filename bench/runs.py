"""A measured process: started through exec_stamp (so that its start is timed from its own
exec) in a scratch folder of its own, with or without the refresh probe; its CPU over a number
of frames, and where the probe is loaded its frames, their timing and a hold-up; its peak
memory and libraries as it is stopped. Also the machine's own punctuality beside it. Used by
the window and Wayland measurements."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from probe import FRAME_MS, ProbeLog
from procfs import MeasurementError, cpu_ns, gl_libraries, vm_hwm_mb, voluntary_switches

FRAMES = 20                # frames of a CPU measurement
SAMPLE_DELAY_S = 0.1       # a CPU sample of a probed run is taken this long into a pause
FRAME_NS = FRAME_MS * 1_000_000
HOLD_UP_S = 1.2            # the program is stopped this long to show whether it catches up


def pause_middle(first_seen_ns, frame):
    """The middle of frame `frame`'s pause, for a run whose first picture (frame 0) was seen at
    `first_seen_ns`: each frame's work (under a millisecond) then its 580 ms pause, so the
    middle stays within a pause for far longer than a CPU measurement lasts, however the work
    adds up."""
    return first_seen_ns + frame * FRAME_NS + FRAME_NS // 2


def cpu_shares(pids, t0_ns, t1_ns, alive=lambda: True):
    """The share of one core each process of `pids` used from monotonic time t0 to t1, in %,
    and the voluntary context switches (wake-ups) of each meanwhile, read at those moments
    (from schedstat and status): {pid: (%, wake-ups)}. `alive` is asked at the end: a process
    that ended in between leaves no figure."""
    def sleep_to(t):
        time.sleep(max(0.0, (t - time.monotonic_ns()) / 1e9))

    def read():
        return time.monotonic_ns(), {p: (cpu_ns(p), voluntary_switches(p)) for p in pids}
    sleep_to(t0_ns)
    start, c0 = read()
    sleep_to(t1_ns)
    end, c1 = read()
    if not alive():
        raise MeasurementError("a measured process ended while its CPU was read")
    return {p: (100.0 * (c1[p][0] - c0[p][0]) / (end - start), c1[p][1] - c0[p][1])
            for p in pids}


class Run:
    """One process from its exec to its end, under the refresh probe when `probe`. `prefix`
    runs it through another command that execs it in place (setpriv), as `uid`."""

    def __init__(self, build, argv, env, cwd, prefix=(), uid=None, probe=True):
        self.name = os.path.basename(argv[0])
        self.log_path = os.path.join(cwd, "refresh-probe.log")
        self.stamp_path = os.path.join(cwd, "exec-stamp")
        env = dict(env)
        if probe:
            if uid is not None:
                # The probe is loaded into the prefix command too, which runs as root: the log
                # must exist and belong to the user before it opens it.
                open(self.log_path, "w").close()
                os.chown(self.log_path, uid, uid)
            env["LD_PRELOAD"] = os.path.join(build, "refresh_probe.so")
            env["REFRESH_PROBE_LOG"] = self.log_path
        self.probed = probe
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
        if not self.probed:
            raise MeasurementError(f"{self.name}: its frames are read only under the probe")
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

    def cpu_over_period(self, first_seen_ns, first_frame, pids=(), count=FRAMES):
        """Shares of one core of the process and of each of `pids` (servers) over `count`
        frames, from the middle of frame `first_frame`'s pause to the middle of the pause
        `count` frames later, placed by the first picture's time alone: no probe is needed.
        Returns (process %, {pid: %}, the process's wake-ups a frame)."""
        t0 = pause_middle(first_seen_ns, first_frame)
        usage = cpu_shares((self.proc.pid, *pids), t0, t0 + count * FRAME_NS,
                           alive=lambda: not self.ended())
        own, wakes = usage.pop(self.proc.pid)
        return own, {p: share for p, (share, _) in usage.items()}, wakes / count

    def peak_now(self):
        """The process's resident peak so far, in MB."""
        return vm_hwm_mb(self.proc.pid)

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
