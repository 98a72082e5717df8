"""The program's own CPU and wake-ups a frame in a window on headless sway and on Xvfb, measured
from outside, both sides alike, in the same rounds (alternating), with each server's own
share beside it and its idle cost, measured in the same round before the program came, taken
off. Each server has a keyboard, as a desktop has: Xvfb its own, sway the tests' virtual
keyboard (vkbd, from the tests' build: BALLS_BUILD_DIR, build-test by default).

    python3 bench/wakeups.py BUILD [BUILD...] [--rounds N] [--seconds S]

Several builds are measured in the same rounds, each against X11 by its own run there. A
wake-up is a voluntary context switch of the program's (it blocked and was woken): one a frame
is the pause's own end. CPU is schedstat's run time of all the process's threads. A script of
its own, beside make bench's rows, which may take its figures."""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
os.environ.setdefault("BALLS_BUILD_DIR", os.path.join(HERE, "..", "build-test"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import ScratchDir, Xvfb  # noqa: E402
from procfs import clean_env, cpu_ns  # noqa: E402
from wayland_rig import Sway, as_user  # noqa: E402

FRAME = 0.58
SCREEN = (1024, 768)  # the window is 640 x 480 on both


def switches(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    raise RuntimeError(f"no context switches for {pid}")


def wait_for(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def over(seconds, pids):
    """CPU ns and voluntary switches of each of `pids` over `seconds` of wall time, and the
    wall time in ns."""
    t0 = time.monotonic_ns()
    before = [(cpu_ns(p), switches(p)) for p in pids]
    time.sleep(seconds)
    after = [(cpu_ns(p), switches(p)) for p in pids]
    wall = time.monotonic_ns() - t0
    return [(a[0] - b[0], a[1] - b[1]) for a, b in zip(after, before)], wall


def one_side(kind, build, seconds):
    """One run on a fresh server: the server idle, then the program in its window."""
    balls = os.path.join(os.path.abspath(build), "balls")
    keyboard = None
    if kind == "sway":
        server = Sway(SCREEN, 1)
        keyboard = server.keyboard_held("us")
        uid, env, pid = server.uid, server.client_env(), server.proc.pid
        shown = lambda run: server.windows(run.pid)  # noqa: E731
    else:
        server = Xvfb(f"{SCREEN[0]}x{SCREEN[1]}x24")
        uid = None  # Xvfb takes its own user's clients alone
        env, pid = clean_env(server.display), server.proc.pid

        def shown(run):
            found = subprocess.run(["xdotool", "search", "--pid", str(run.pid)],
                                   env=clean_env(server.display), capture_output=True)
            return found.returncode == 0 and found.stdout.split()
    try:
        time.sleep(1)
        (idle,), idle_wall = over(seconds, [pid])
        with ScratchDir(driver=False) as scratch:
            shutil.copy(os.path.join(build, "EGAVGA.DRV"), scratch.file("EGAVGA.DRV"))
            if uid is not None:
                os.chown(scratch.path, uid, uid)
            run = subprocess.Popen(as_user(uid, [balls]), cwd=scratch.path, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            try:
                if not wait_for(lambda: shown(run), 20):
                    raise RuntimeError(f"no window on {kind}")
                time.sleep(2 * FRAME)
                (program, busy), wall = over(seconds, [run.pid, pid])
            finally:
                run.terminate()
                run.wait(10)
    finally:
        if keyboard is not None:
            keyboard.kill()
            keyboard.wait()
        server.stop()
    frames = wall / 1e9 / FRAME
    idle_rate = idle[0] / idle_wall
    return {"program_us": program[0] / 1e3 / frames, "wakes": program[1] / frames,
            "server_us": (busy[0] - idle_rate * wall) / 1e3 / frames,
            "server_idle_us": idle_rate * FRAME * 1e6}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("builds", nargs="+")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    results = {(b, k): [] for b in args.builds for k in ("x11", "sway")}
    for r in range(args.rounds):
        for build in args.builds:
            for kind in (("x11", "sway") if r % 2 == 0 else ("sway", "x11")):
                results[build, kind].append(one_side(kind, build, args.seconds))
    summary = {}
    for build in args.builds:
        print(build)
        for kind in ("x11", "sway"):
            rounds = results[build, kind]
            m = {k: statistics.median(r[k] for r in rounds) for k in rounds[0]}
            summary[f"{build} {kind}"] = m
            print(f"  {kind:5}: program {m['program_us']:6.1f} us/frame, {m['wakes']:.2f} "
                  f"wake-ups/frame; server over idle {m['server_us']:6.1f} us/frame "
                  f"(idle {m['server_idle_us']:.1f})")
        ratios = [s["program_us"] / x["program_us"]
                  for s, x in zip(results[build, "sway"], results[build, "x11"])]
        print(f"  program on sway / on X11, per round: {', '.join(f'{q:.2f}' for q in ratios)};"
              f" median {statistics.median(ratios):.2f}")
    print(json.dumps(summary))


if __name__ == "__main__":
    main()
