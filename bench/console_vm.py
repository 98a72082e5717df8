"""The console's first picture and peak memory, in the console tests' VM (tests/vm): Debian 12's
kernel under qemu's emulation (TCG), a virtio-gpu screen. Each run starts the program on the
VM's console; the first picture is the time from the start command to the first screen (QMP's
screendump, taken back to back) that shows a frame of the replay, and the peak memory is the
program's VmHWM 3 s into the run. Emulation makes every time several times a real machine's:
the figures compare runs of this rig, not machines.

    /usr/bin/python3 bench/console_vm.py BUILD [RUNS] [WxH]     (make suite-build's build-test
                                                                 will do; 5 runs, 1920x1080)"""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "vm"))
from machine import Machine  # noqa: E402
from screens import Replay, shown_frame  # noqa: E402


def main():
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    size = tuple(int(n) for n in (sys.argv[3] if len(sys.argv) > 3 else "1920x1080").split("x"))
    work = os.path.join(build, "vm")
    subprocess.run(["bash", os.path.join(HERE, "..", "tests", "vm", "setup.sh"), work, "amd64"],
                   check=True)
    replay = Replay(os.path.join(build, "balls-trace"), os.path.join(work, "replay-amd64"), 20)
    vm = Machine(work, "amd64", build, os.path.join(work, "bench"), size=size)
    firsts, peaks = [], []
    try:
        if vm.wait_line("RIG-READY", 240) is None:
            sys.exit("console_vm.py: the VM's session never started")
        for i in range(runs):
            mark = len(vm.serial.lines)
            started = time.monotonic()
            vm.send(f"start bench{i} root normal")
            while shown_frame(vm.screen(), replay) is None:
                if time.monotonic() - started > 90:
                    sys.exit("console_vm.py: no picture")
            firsts.append(time.monotonic() - started)
            time.sleep(max(0.0, started + 3 - time.monotonic()))
            vm.send("memory")
            line = vm.wait_line(f"RIG-MEMORY bench{i} ", 10, mark)
            peaks.append(int(line.split("VmHWM: ")[1].split()[0]) / 1024)
            vm.keys("a")
            vm.send("wait")
            vm.wait_line(f"RIG-DONE bench{i}", 60, mark)
            for f in os.listdir(vm.run):
                if f.endswith(".ppm"):
                    os.unlink(os.path.join(vm.run, f))
    finally:
        vm.stop()
    print(f"console {size[0]}x{size[1]} under emulation, {runs} runs: first picture median "
          f"{statistics.median(firsts) * 1000:.0f} ms (min {min(firsts) * 1000:.0f}), "
          f"peak memory median {statistics.median(peaks):.1f} MB")


if __name__ == "__main__":
    main()
