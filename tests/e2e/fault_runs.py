"""Runs of the program for the fault tests: started with no terminal in a session of its own
(as another user, where the machine has one to drop to), waited for with a bound that tells a
hang, and how each ended (status, output, time, peak memory)."""
import concurrent.futures
import os
import re
import signal
import subprocess
import time

from harness import BALLS, FAILURE_STATUS, failure_line

NOBODY = 65534
# A case that takes this long is a hang.
HANG = 20
NOT_FOUND = "Device driver file not found (EGAVGA.DRV)"
NOT_DETECTED = "Graphics hardware not detected"
SANITIZER = re.compile(rb"Sanitizer|runtime error:")

# The program keeps SIGINT ignored when it starts with it ignored, as it does in the background
# of a script that runs these tests; from a terminal it starts with the default. Give it that.
if signal.getsignal(signal.SIGINT) == signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)


class Outcome:
    """How one run of the program ended."""

    def __init__(self, status, stdout, stderr, seconds, maxrss_kib):
        self.status = status  # exit status, or minus the signal that ended it
        self.stdout = stdout
        self.stderr = stderr
        self.seconds = seconds
        self.maxrss_kib = maxrss_kib

    def __repr__(self):
        def cut(data, size):
            return None if data is None else data[:size]
        return (f"Outcome(status={self.status}, stdout={cut(self.stdout, 200)!r}, "
                f"stderr={cut(self.stderr, 400)!r}, seconds={self.seconds:.3f})")


def command_for(unprivileged, program=BALLS):
    if unprivileged and os.geteuid() == 0:
        return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", program]
    return [program]


def start(cwd, env, unprivileged=False, preexec_fn=None, command=None):
    """Starts the program in `cwd` with no terminal, in a session of its own."""
    return subprocess.Popen(command or command_for(unprivileged), cwd=cwd, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True,
                            preexec_fn=preexec_fn)


def wait_exit(process, started, timeout):
    """The outcome of `process` (started at `started`) once it ends, with its resource use;
    None if it is still running after `timeout` seconds from now."""
    deadline = time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            return None
        time.sleep(0.002)
    seconds = time.monotonic() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    stdout, stderr = process.communicate()
    return Outcome(process.returncode, stdout, stderr, seconds, usage.ru_maxrss)


def finish(process, started, timeout=HANG):
    """Waits for `process` to end; kills its session after `timeout` seconds and returns None
    for such a hang."""
    outcome = wait_exit(process, started, timeout)
    if outcome is None:
        os.killpg(process.pid, signal.SIGKILL)
        os.wait4(process.pid, 0)
        process.returncode = -signal.SIGKILL
        process.communicate()
    return outcome


def run(cwd, env, unprivileged=False, preexec_fn=None, timeout=HANG):
    started = time.monotonic()
    return finish(start(cwd, env, unprivileged, preexec_fn), started, timeout)


def check_graphics_failure(outcome, text):
    """None when the run ended with the graphics failure line `text` and its status; otherwise
    what is wrong."""
    if outcome is None:
        return "hung"
    if outcome.status != FAILURE_STATUS:
        return f"status {outcome.status}: {outcome!r}"
    if outcome.stdout != b"" or outcome.stderr != failure_line(text):
        return f"output: {outcome!r}"
    return None


def in_parallel(function, cases):
    """function(case) for every case, a few at a time; the list of (case, result) whose result
    is not None."""
    workers = max(2, len(os.sched_getaffinity(0)))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = list(pool.map(function, cases))
    return [(case, result) for case, result in zip(cases, results) if result is not None]
