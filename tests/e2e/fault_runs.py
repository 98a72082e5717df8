"""Runs of the program for the fault tests: started with no terminal in a session of its own
(as another user, where the machine has one to drop to), waited for with a bound that tells a
hang, and how each ended (harness.Outcome: status, output, time, peak memory)."""
import concurrent.futures
import os
import re

from harness import BALLS, FAILURE_STATUS, HANG, ProgramRun, as_nobody, failure_line

NOT_FOUND = "Device driver file not found (EGAVGA.DRV)"
NOT_DETECTED = "Graphics hardware not detected"
SANITIZER = re.compile(rb"Sanitizer|runtime error:")


def command_for(unprivileged, program=BALLS):
    if unprivileged and os.geteuid() == 0:
        return as_nobody([program])
    return [program]


def start(cwd, env, unprivileged=False, preexec=None, command=None):
    """The program (or `command`) started in the folder `cwd`, which the caller keeps: a
    harness.ProgramRun."""
    return ProgramRun(env, command=command or command_for(unprivileged), cwd=cwd,
                      preexec=preexec)


def run(cwd, env, unprivileged=False, preexec=None, timeout=HANG):
    """The outcome of a run in `cwd` to its end; None for a hang, which is killed."""
    with start(cwd, env, unprivileged, preexec) as program:
        return program.end(timeout)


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
