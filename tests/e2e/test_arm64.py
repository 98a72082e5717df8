"""The package cross-built for 64-bit ARM, unpacked into a scratch root and run under
qemu-aarch64 (Debian's qemu-user, called by name: the kernel need not know the format). Its
files are the native package's, but for the two programs, which are ARM ones; it needs the same
libraries; its replay prints this build's frames in every mode and writes the same screens,
byte for byte; and its program shows the replay's frames in a window on a private X server and
ends on a key with status 0.

CTest passes the folder of the arm64 package in BALLS_ARM64_PACKAGE_DIR (make test builds it in
build-package-arm64) and that of the native one in BALLS_PACKAGE_DIR."""
import filecmp
import glob
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import FRAME_SECONDS, TRACE, machine, main, program_env
from pictures import MODE_H, MODE_W
from package import project_version, tree
from replay_lines import parse_lines
from replay_match import AgainstReplays
from window_run import Run

ARM64_DIR = os.environ.get("BALLS_ARM64_PACKAGE_DIR", "")
NATIVE_DIR = os.environ.get("BALLS_PACKAGE_DIR", "")
EM_AARCH64 = 183
PROGRAMS = ("usr/bin/balls-trace", "usr/lib/balls/balls")
FRAMES = 200000
# The replay's modes: the program's own, the smallest and largest of the usual ones, two and
# four colours, and a screen barely larger than the balls.
MODES = ["640x480x16", "320x200x4", "640x350x16", "640x200x2", "100x100x16"]
# Screens written after these many frames: (mode, frames).
SCREENS = [("640x480x16", 0), ("640x480x16", 20000), ("320x200x4", 5000), ("640x200x2", 1000),
           ("4096x4096x16", 50)]


def emulator_env(display=None):
    """The program's environment under qemu-aarch64. With no QEMU_LD_PREFIX the loader and
    libraries are the arm64 ones that multiarch installs at their usual places."""
    return {k: v for k, v in program_env(display).items() if not k.startswith("QEMU_")}


def emulated(program, *args, timeout=300):
    return subprocess.run(["qemu-aarch64", program, *map(str, args)], env=emulator_env(),
                          capture_output=True, stdin=subprocess.DEVNULL, timeout=timeout)


def native(*args, timeout=300):
    return subprocess.run([TRACE, *map(str, args)], env=program_env(), capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=timeout)


def the_package(folder, arch):
    debs = glob.glob(os.path.join(folder, f"balls_*_{arch}.deb"))
    assert len(debs) == 1, f"one {arch} package expected in {folder!r}, found {debs}"
    return debs[0]


def depends(deb):
    """The Depends field: {package name: version constraint or ''}."""
    field = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], capture_output=True, text=True,
                           check=True, timeout=30).stdout.strip()
    found = {}
    for item in field.split(", "):
        name, constraint = re.fullmatch(r"([a-z0-9.+-]+)(?: \((.*)\))?", item).groups()
        found[name] = constraint or ""
    return found


def setUpModule():
    global ROOTS, DEBS
    DEBS = {"arm64": the_package(ARM64_DIR, "arm64")}
    ROOTS = {"arm64": tempfile.mkdtemp(prefix="balls-arm64-")}
    native_arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                                 text=True, check=True).stdout.strip()
    DEBS["native"] = the_package(NATIVE_DIR, native_arch)
    ROOTS["native"] = tempfile.mkdtemp(prefix="balls-native-")
    for kind, deb in DEBS.items():
        subprocess.run(["dpkg-deb", "-x", deb, ROOTS[kind]], check=True, timeout=60)


def tearDownModule():
    for root in ROOTS.values():
        shutil.rmtree(root, ignore_errors=True)


def arm64_file(path):
    return os.path.join(ROOTS["arm64"], path)


class Contents(unittest.TestCase):
    def test_the_package_is_for_arm64_and_its_programs_are_arm_ones(self):
        deb = DEBS["arm64"]
        self.assertEqual(os.path.basename(deb), f"balls_{project_version()}_arm64.deb")
        fields = subprocess.run(["dpkg-deb", "-f", deb, "Architecture", "Section"],
                                capture_output=True, text=True, check=True).stdout
        self.assertEqual(fields, "Architecture: arm64\nSection: games\n")
        for path in PROGRAMS:
            with self.subTest(path):
                self.assertEqual(machine(arm64_file(path)), (64, EM_AARCH64))

    def test_the_same_files_as_the_native_package_but_for_the_programs(self):
        paths = tree(ROOTS["arm64"])
        self.assertEqual(paths, tree(ROOTS["native"]))
        self.assertTrue(set(PROGRAMS) <= paths)
        for path in sorted(paths):
            with self.subTest(path):
                ours, theirs = (os.path.join(ROOTS[kind], path) for kind in ("arm64", "native"))
                self.assertEqual(os.lstat(ours).st_mode, os.lstat(theirs).st_mode)
                if os.path.isfile(ours) and path not in PROGRAMS:
                    self.assertTrue(filecmp.cmp(ours, theirs, shallow=False), "differs")

    def test_it_depends_on_the_native_packages_libraries_as_arm64_has_them(self):
        wanted = depends(DEBS["arm64"])
        self.assertEqual(set(wanted), set(depends(DEBS["native"])))
        self.assertIn("libxcb1", wanted)
        # Each constraint is one that the arm64 library installed here, which the program
        # was linked against, meets.
        for name, constraint in wanted.items():
            with self.subTest(name):
                installed = subprocess.run(
                    ["dpkg-query", "-W", "-f", "${Version}", f"{name}:arm64"],
                    capture_output=True, text=True, timeout=30)
                self.assertEqual(installed.returncode, 0, installed.stderr)
                if constraint:
                    relation, version = constraint.split(" ")
                    self.assertEqual(relation, ">=")
                    self.assertEqual(subprocess.run(["dpkg", "--compare-versions",
                                                     installed.stdout, "ge", version]).returncode,
                                     0, f"{name} {installed.stdout} is older than {version}")


class Replay(unittest.TestCase):
    def test_the_same_frames_in_every_mode(self):
        for mode in MODES:
            with self.subTest(mode=mode):
                args = ("--mode", mode, "--frames", FRAMES)
                ours = emulated(arm64_file("usr/bin/balls-trace"), *args)
                theirs = native(*args)
                for run in (ours, theirs):
                    self.assertEqual((run.returncode, run.stderr), (0, b""))
                self.assertEqual(len(parse_lines(ours.stdout)), FRAMES + 1)
                if ours.stdout != theirs.stdout:
                    lines = [run.stdout.split(b"\n") for run in (ours, theirs)]
                    first = next(i for i, (a, b) in enumerate(zip(*lines)) if a != b)
                    self.fail(f"frame {first} differs:\n{lines[0][first]}\n{lines[1][first]}")

    def test_the_same_screens_byte_for_byte(self):
        with tempfile.TemporaryDirectory(prefix="balls-arm64-screens-") as scratch:
            for mode, frames in SCREENS:
                with self.subTest(mode=mode, frames=frames):
                    ours, theirs = (os.path.join(scratch, f"{kind}-{mode}-{frames}.png")
                                    for kind in ("arm64", "native"))
                    args = ("--mode", mode, "--frames", frames, "--every", 0, "--screen")
                    run = emulated(arm64_file("usr/bin/balls-trace"), *args, ours)
                    self.assertEqual((run.returncode, run.stderr), (0, b""))
                    self.assertEqual(native(*args, theirs).returncode, 0)
                    with open(ours, "rb") as a, open(theirs, "rb") as b:
                        png = a.read()
                        self.assertTrue(png.startswith(b"\x89PNG\r\n\x1a\n"))
                        self.assertEqual(png, b.read())


class InTheWindow(AgainstReplays):
    """The ARM program on a private X server: what it shows is the native replay's."""

    def test_it_shows_the_replays_frames_and_ends_on_a_key(self):
        program = arm64_file("usr/lib/balls/balls")
        with Run(self.x.display, emulator_env(self.x.display),
                 command=("qemu-aarch64", program), mark_exit=False) as run:
            x, y, w, h = run.geometry()
            self.assertEqual((w, h), (2 * MODE_W, 2 * MODE_H))
            run.wait_for_picture((x, y), 2)
            first = self.shown_frame((x, y), 2).frame
            time.sleep(2 * FRAME_SECONDS)
            later = self.shown_frame((x, y), 2).frame
            self.assertGreater(later, first)
            run.key("space")
            self.assertEqual(run.finish(), (0, b"", b""))
            self.assertEqual(os.path.getsize(run.scratch.file("log.txt")), 0)


if __name__ == "__main__":
    main()
