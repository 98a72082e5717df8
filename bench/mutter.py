"""GNOME's compositor's share of a Wayland window: on the tests' headless mutter (one virtual
monitor, its scale set through its display configuration, no screen cast running, which would
cost mutter more than the window does), the CPU of mutter's process and of the program over the
same frames, for one or more builds of the program in alternating rounds, and in each round
mutter idle over as long, before a client came.

Standalone, as root (mutter runs as uid 65534, as in the tests):
    python3 bench/mutter.py [--scale S] [--mode WxH] [--rounds N] BALLS...
prints, per program, the medians (and ranges) per frame over the rounds."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from procfs import MeasurementError, cpu_ns
from probe import FRAME_MS
from runs import FRAMES
from window_runs import RUNS, Spread

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import NOBODY, as_nobody  # noqa: E402
from mutter_rig import Mutter  # noqa: E402

SETTLE_S = 2.5  # the window mapped, its first frames and its buffers made


def over_frames(pids, frames):
    """The CPU of each process of `pids` over `frames` frames of wall time, in ms."""
    before = [cpu_ns(pid) for pid in pids]
    time.sleep(frames * FRAME_MS / 1000)
    return [(cpu_ns(pid) - b) / 1e6 for pid, b in zip(pids, before)]


def one_run(mutter, balls, frames):
    """mutter's and the program's CPU (ms) over `frames` frames of one run of `balls`."""
    scratch = tempfile.mkdtemp(prefix="balls-bench-")
    try:
        os.chmod(scratch, 0o755)
        shutil.copy(os.path.join(os.path.dirname(balls), "EGAVGA.DRV"), scratch)
        for path in (scratch, os.path.join(scratch, "EGAVGA.DRV")):
            os.chown(path, NOBODY, NOBODY)
        proc = subprocess.Popen(as_nobody([balls]), cwd=scratch, env=mutter.client_env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            time.sleep(SETTLE_S)
            ours, theirs = over_frames([proc.pid, mutter.proc.pid], frames)
            if proc.poll() is not None:
                raise MeasurementError(f"{balls} ended with status {proc.returncode}")
        finally:
            proc.terminate()
            proc.wait()
        return {"program": ours, "mutter": theirs}
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def measure_mutter(programs, scale=1, mode=(1920, 1080), rounds=RUNS, frames=FRAMES):
    """Each program's runs and mutter idle, alternated, `rounds` rounds: {"idle": [ms...],
    program: [{"program": ms, "mutter": ms}, ...]}, over `frames` frames each."""
    with Mutter(mode=mode) as mutter:
        mutter.set_scales(scale)
        results = {"idle": [], **{p: [] for p in programs}}
        for _ in range(rounds):
            results["idle"].append(over_frames([mutter.proc.pid], frames)[0])
            for program in programs:
                results[program].append(one_run(mutter, program, frames))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scale", type=float, default=1)
    parser.add_argument("--mode", default="1920x1080")
    parser.add_argument("--rounds", type=int, default=RUNS)
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    mode = tuple(int(v) for v in args.mode.split("x"))
    results = measure_mutter([os.path.abspath(p) for p in args.programs], args.scale, mode,
                             args.rounds)
    print(f"mutter {mode[0]} x {mode[1]} at {args.scale:g}, ms of CPU a frame over {FRAMES} "
          f"frames, median (range) of {args.rounds} rounds")
    print(f"  mutter idle: {Spread(v / FRAMES for v in results['idle']).text('ms', 2)}")
    for program in args.programs:
        runs = results[os.path.abspath(program)]
        mutter = Spread(r["mutter"] / FRAMES for r in runs).text("ms", 2)
        ours = Spread(r["program"] / FRAMES for r in runs).text("ms", 2)
        print(f"  {program}: mutter {mutter}, the program {ours}")


if __name__ == "__main__":
    main()
