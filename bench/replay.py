"""The replay rows' measurements: balls-trace against bench/plain_loop.c (the same simulation
as one plain C loop: the anchor as plain_loop, and the floor as square_loop, which compares
squared distances as the program does) at two lengths, and its start (no frame) against the empty C
program (bench/empty.c) and the loop's own start, all under bench/child_peak.c (wall time from
its fork to the child's end, CPU and peak memory from wait4), alternately; balls-trace
--screen in the largest mode; the Google benchmarks of the frame's parts
(bench/frame_bench.cpp)."""
import json
import os
import subprocess
import tempfile

from procfs import MeasurementError
from window_runs import alternate

# The reference run up to its last frame whose steps all stay below 59 in magnitude: from the
# next frame on, IEEE double and the 48-bit arithmetic may round a step apart.
TRACE_FRAMES = 164710
TRACE_RUNS = 21
# A long run, where the start is nothing and the collisions of steps of 59 and more are met.
LONG_FRAMES = 10_000_000
LONG_RUNS = 5
START_RUNS = 41
BIG_MODE = (4096, 4096)


def run_child_peak(build, argv, stdout=subprocess.DEVNULL):
    """Runs argv under child_peak: a dict of its status, peak (MB), cpu (s), wall (s), the
    launcher's own peak at the fork (MB) and what it printed."""
    with tempfile.TemporaryDirectory(prefix="balls-bench-") as tmp:
        result = os.path.join(tmp, "peak")
        proc = subprocess.run([os.path.join(build, "child_peak"), result, *argv], cwd=tmp,
                              stdout=stdout, stderr=subprocess.PIPE, timeout=300)
        try:
            with open(result) as f:
                status, maxrss, user, system, own, wall = (int(v) for v in f.read().split())
        except (OSError, ValueError) as e:
            raise MeasurementError(f"child_peak {argv[0]}: {e}: {proc.stderr}")
        if status != 0:
            raise MeasurementError(f"{os.path.basename(argv[0])} ended with {status}: "
                                   f"{proc.stderr.decode(errors='replace')}")
        return {"peak": maxrss * 1024 / 1e6, "cpu": (user + system) / 1e9, "wall": wall / 1e9,
                "own": own * 1024 / 1e6, "stdout": proc.stdout}


def last_line(out):
    return out.decode().strip().splitlines()[-1] if out and out.strip() else ""


def replay_against_loop(build, frames, runs):
    """balls-trace --frames N --every 0, plain_loop N and square_loop N, alternately, `runs`
    times each; all must print the same last state. A dict of name to the list of child_peak
    results."""
    sides = {"trace": [os.path.join(build, "balls-trace"), "--frames", str(frames), "--every",
                       "0"],
             "plain": [os.path.join(build, "plain_loop"), str(frames)],
             "square": [os.path.join(build, "square_loop"), str(frames)]}
    results = alternate(runs, {name: (lambda _, argv=argv: run_child_peak(
        build, argv, stdout=subprocess.PIPE)) for name, argv in sides.items()})
    lines = {name: {last_line(r["stdout"]) for r in rs} for name, rs in results.items()}
    if len(lines["trace"]) != 1 or any(lines[n] != lines["trace"] for n in lines) or not next(
            iter(lines["trace"])).startswith(f"{frames} "):
        raise MeasurementError(f"the plain loops and balls-trace end apart after {frames} "
                               f"frames: {lines}")
    return results


def start_against_empty(build, runs):
    """balls-trace --frames 0, the empty C program and plain_loop 0, alternately."""
    sides = {"trace": [os.path.join(build, "balls-trace"), "--frames", "0", "--every", "0"],
             "empty": [os.path.join(build, "empty")],
             "plain": [os.path.join(build, "plain_loop"), "0"]}
    return alternate(runs, {name: (lambda _, argv=argv: run_child_peak(build, argv))
                            for name, argv in sides.items()})


def measure_replay(build):
    """The replay at two lengths against the plain loop, and its start alone."""
    return {"short": replay_against_loop(build, TRACE_FRAMES, TRACE_RUNS),
            "long": replay_against_loop(build, LONG_FRAMES, LONG_RUNS),
            "start": start_against_empty(build, START_RUNS)}


def measure_replay_screen(build):
    """Peak memory of balls-trace --screen in the largest mode, and the launcher's own."""
    with tempfile.TemporaryDirectory(prefix="balls-bench-") as tmp:
        png = os.path.join(tmp, "screen.png")
        result = run_child_peak(build, [
            os.path.join(build, "balls-trace"), "--frames", "1", "--mode",
            "%dx%dx16" % BIG_MODE, "--screen", png])
        with open(png, "rb") as f:
            head = f.read(24)
        if head[:8] != b"\x89PNG\r\n\x1a\n" or (int.from_bytes(head[16:20], "big"),
                                                 int.from_bytes(head[20:24], "big")) != BIG_MODE:
            raise MeasurementError("balls-trace --screen wrote no PNG of the mode's size")
        return result["peak"], result["own"]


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
