"""Start-up of the real program: the graphics failure line, the log file and its I/O stop, and
a normal run ended by a key."""
import glob
import os
import re
import shlex
import shutil
import socket
import subprocess
import tempfile
import unittest

from fault_runs import command_for
from harness import (BALLS, FAILURE_STATUS, FAILURE_TEXT, NOBODY, SOURCE_DIR, ScratchDir, UnderX,
                     failure_line, main, program_env, wait_for)
from window_run import Run

REPORT = re.compile(rb"Runtime error 005 at ([0-9A-F]{4}):([0-9A-F]{4})\.\r\n")


def run_balls(scratch, env, unprivileged=False, timeout=60):
    """Runs the program to its end in `scratch`, with no terminal to write on."""
    command = command_for(unprivileged)
    if command[0] != BALLS:
        env = dict(env, HOME=scratch.path)
    return subprocess.run(command, cwd=scratch.path, env=env, capture_output=True,
                          stdin=subprocess.DEVNULL, start_new_session=True, timeout=timeout)


def hand_to_nobody(path):
    if os.geteuid() == 0:
        os.chown(path, NOBODY, NOBODY)


class WithoutDisplay(unittest.TestCase):
    """No display at all: no window system starts, which is no hardware. Run
    both as a desktop session (with a runtime directory) and as a service or CI job (without
    one, where a Wayland probe would add a complaint of its own on standard error)."""

    @classmethod
    def setUpClass(cls):
        cls.runtime_dir = tempfile.mkdtemp(prefix="balls-runtime-")
        cls.env = program_env(XDG_RUNTIME_DIR=cls.runtime_dir)
        bare = program_env()
        bare.pop("XDG_RUNTIME_DIR", None)
        cls.envs = {"with a runtime directory": cls.env, "without a runtime directory": bare}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.runtime_dir, ignore_errors=True)

    def test_failure_line_on_standard_error_without_a_terminal(self):
        for name, env in self.envs.items():
            with self.subTest(name), ScratchDir() as scratch:
                result = run_balls(scratch, env)
                self.assertEqual(result.returncode, FAILURE_STATUS)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr, failure_line("Graphics hardware not detected"))
                self.assertFalse(os.path.lexists(scratch.file("log.txt")))

    def test_failure_line_on_the_terminal_past_redirection(self):
        with ScratchDir() as scratch:
            command = f"exec {shlex.quote(BALLS)} >out 2>err"
            result = subprocess.run(["script", "-qec", command, "/dev/null"], cwd=scratch.path,
                                    env=self.env, capture_output=True,
                                    stdin=subprocess.DEVNULL, timeout=60)
            self.assertEqual(result.returncode, FAILURE_STATUS, result.stdout)
            # The terminal ends the line with CR LF.
            self.assertIn(failure_line("Graphics hardware not detected").replace(b"\n", b"\r\n"),
                          result.stdout)
            for name in ("out", "err"):
                with open(scratch.file(name), "rb") as f:
                    self.assertEqual(f.read(), b"", name)
            self.assertFalse(os.path.lexists(scratch.file("log.txt")))

    def test_failure_line_in_utf8_without_the_systems_converters(self):
        """The character set converters hidden under empty folders in a private mount
        namespace (every architecture's, since a multiarch system has several): the failure
        line is still UTF-8, not the program's raw Windows-1251."""
        folders = sorted({os.path.dirname(m) for m in glob.glob("/usr/lib/*/gconv/gconv-modules")
                          + glob.glob("/usr/lib*/gconv/gconv-modules")})
        if os.geteuid() != 0 or not folders or shutil.which("unshare") is None:
            self.skipTest("needs root, unshare and the system's converter modules")
        script = ('for f in "$@"; do [ "$f" = -- ] && break; '
                  'mount -t tmpfs tmpfs "$f" || exit 97; done; '
                  'while [ "$1" != -- ]; do shift; done; shift; '
                  'iconv -f CP1251 -t KOI8-R </dev/null 2>/dev/null && exit 98; exec "$@"')
        with ScratchDir() as scratch:
            result = subprocess.run(
                ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                 *folders, "--", BALLS],
                cwd=scratch.path, env=self.env, capture_output=True, stdin=subprocess.DEVNULL,
                start_new_session=True, timeout=60)
            if result.returncode == 97 or b"unshare" in result.stderr:
                self.skipTest(f"no private mount here: {result.stderr!r}")
            self.assertNotEqual(result.returncode, 98, "the converters were still there")
            self.assertEqual(result.returncode, FAILURE_STATUS, result)
            self.assertEqual(result.stdout, b"")
            self.assertEqual(result.stderr, failure_line("Graphics hardware not detected"))


# Ways log.txt cannot be created.
def read_only(scratch):
    hand_to_nobody(scratch.path)
    with open(scratch.file("log.txt"), "w") as f:
        f.write("keep")
    hand_to_nobody(scratch.file("log.txt"))
    os.chmod(scratch.file("log.txt"), 0o444)


def unwritable_directory(scratch):
    os.chmod(scratch.path, 0o555)


def directory(scratch):
    os.mkdir(scratch.file("log.txt"))


def link_to_a_file(scratch):
    with open(scratch.file("target.txt"), "w") as f:
        f.write("keep")
    os.symlink("target.txt", scratch.file("log.txt"))


def dangling_link(scratch):
    os.symlink("nowhere.txt", scratch.file("log.txt"))


def hard_link_to_a_file(scratch):
    with open(scratch.file("target.txt"), "w") as f:
        f.write("keep")
    os.link(scratch.file("target.txt"), scratch.file("log.txt"))


# Each way, and whether the program must run as an unprivileged user: root writes a read-only
# file or folder anyway.
LOG_FILE_FAULTS = [(read_only, True), (unwritable_directory, True), (directory, False),
                   (link_to_a_file, False), (dangling_link, False), (hard_link_to_a_file, False)]


class OnX(UnderX):
    def assert_graphics_failure(self, scratch, text):
        result = run_balls(scratch, self.env)
        self.assertEqual(result.returncode, FAILURE_STATUS, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, failure_line(text))
        self.assertFalse(os.path.lexists(scratch.file("log.txt")))

    def test_no_driver_file(self):
        with ScratchDir(driver=False) as scratch:
            self.assert_graphics_failure(scratch, "Device driver file not found (EGAVGA.DRV)")

    def test_damaged_driver_file(self):
        with open(os.path.join(os.path.dirname(BALLS), "EGAVGA.DRV"), "rb") as f:
            good = f.read()
        flipped = bytearray(good)
        flipped[len(good) // 2] ^= 0x01
        cases = {
            "one bit flipped": bytes(flipped),
            "truncated": good[:-1],
            "longer": good + b"\0",
            "empty": b"",
        }
        for name, content in cases.items():
            with self.subTest(name), ScratchDir(driver=False) as scratch:
                with open(scratch.file("EGAVGA.DRV"), "wb") as f:
                    f.write(content)
                self.assert_graphics_failure(scratch, "Invalid device driver file (EGAVGA.DRV)")
        with self.subTest("a directory"), ScratchDir(driver=False) as scratch:
            os.mkdir(scratch.file("EGAVGA.DRV"))
            self.assert_graphics_failure(scratch, "Invalid device driver file (EGAVGA.DRV)")

    def test_log_file_that_cannot_be_created_stops_with_access_denied(self):
        locations = set()
        for prepare, unprivileged in LOG_FILE_FAULTS:
            with self.subTest(prepare.__name__), ScratchDir() as scratch:
                prepare(scratch)
                result = run_balls(scratch, self.x.env(), unprivileged=unprivileged)
                self.assertEqual(result.returncode, 5, result)
                match = REPORT.fullmatch(result.stdout)
                self.assertIsNotNone(match, result.stdout)
                self.assertNotIn(FAILURE_TEXT.encode(), result.stderr)
                locations.add(match.group(1) + match.group(2))
                if prepare is read_only:
                    with open(scratch.file("log.txt")) as f:
                        self.assertEqual(f.read(), "keep")
                if prepare in (link_to_a_file, hard_link_to_a_file):
                    with open(scratch.file("target.txt")) as f:
                        self.assertEqual(f.read(), "keep")
                if prepare is link_to_a_file:
                    self.assertTrue(os.path.islink(scratch.file("log.txt")))
                if prepare is dangling_link:
                    self.assertFalse(os.path.lexists(scratch.file("nowhere.txt")))

        self.assert_stops_where_the_log_file_is_created(locations)

    def assert_stops_where_the_log_file_is_created(self, locations):
        """Every case stops at the same statement: the one that creates the log file."""
        self.assertEqual(len(locations), 1, locations)
        if shutil.which("addr2line"):
            (location,) = locations
            named = subprocess.run(["addr2line", "-e", BALLS, "0x" + location.decode()],
                                   capture_output=True, text=True, check=True).stdout
            match = re.search(r"app/program\.cpp:(\d+)", named)
            self.assertIsNotNone(match, named)
            # The statement is the stop that follows creating the file, not the one after
            # closing it.
            with open(os.path.join(SOURCE_DIR, "app", "program.cpp")) as f:
                source = f.read().split("\n")
            rewrite = next(i for i, text in enumerate(source) if "Rewrite(" in text)
            stop = next(i for i in range(rewrite, len(source)) if "RunError(" in source[i])
            self.assertEqual(int(match.group(1)), stop + 1, named)

    def test_a_key_ends_a_normal_run_with_an_empty_log_file(self):
        scratch = ScratchDir()
        log = scratch.file("log.txt")
        with open(log, "w") as f:
            f.write("old content\n")
        with Run(self.x.display, self.x.env(), scratch=scratch, mark_exit=False) as run:
            self.assertTrue(wait_for(lambda: os.path.getsize(log) == 0, 10))
            self.assertIsNone(run.proc.poll())
            run.key("space")
            status, stdout, stderr = run.finish(timeout=30)
            self.assertEqual(status, 0, stderr)
            self.assertEqual(stdout, b"")
            self.assertTrue(os.path.isfile(log) and not os.path.islink(log))
            self.assertEqual(os.path.getsize(log), 0)


class ChoiceOfDisplay(UnderX):
    """Which display system the window opens on, with a live X server and no compositor: a
    stale WAYLAND_DISPLAY falls through to X11, and BALLS_DISPLAY, or else SDL_VIDEODRIVER,
    chooses alone."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A socket its compositor left behind: the name is there, nobody answers.
        left = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        left.bind(os.path.join(cls.runtime_dir, "wayland-left"))
        left.close()

    def test_the_window_opens_where_the_choice_allows(self):
        stale = {"WAYLAND_DISPLAY": "wayland-left"}
        cases = [
            ("a WAYLAND_DISPLAY with no socket", {"WAYLAND_DISPLAY": "wayland-none"}, True),
            ("a socket nobody answers on", stale, True),
            ("BALLS_DISPLAY=x11", dict(stale, BALLS_DISPLAY="x11"), True),
            ("BALLS_DISPLAY=wayland", {"BALLS_DISPLAY": "wayland"}, False),
            ("BALLS_DISPLAY of no known name", {"BALLS_DISPLAY": "sdl,X"}, False),
            ("BALLS_DISPLAY before SDL_VIDEODRIVER",
             {"BALLS_DISPLAY": "x11", "SDL_VIDEODRIVER": "wayland"}, True),
            ("SDL_VIDEODRIVER=wayland", {"SDL_VIDEODRIVER": "wayland"}, False),
            ("SDL_VIDEODRIVER=dummy,x11", dict(stale, SDL_VIDEODRIVER="dummy,x11"), True),
        ]
        for name, extra, window in cases:
            with self.subTest(name):
                env = dict(self.env, **extra)
                if window:
                    self.assert_window_on_x(env)
                else:
                    with ScratchDir() as scratch:
                        result = run_balls(scratch, env)
                    self.assertEqual(result.returncode, FAILURE_STATUS, result.stderr)
                    self.assertEqual(result.stderr, failure_line("Graphics hardware not detected"))

    def assert_window_on_x(self, env):
        with Run(self.x.display, env=env) as run:
            run.key("space")
            status, stdout, stderr = run.finish()
            self.assertEqual((status, stdout, stderr), (0, b"", b""))


if __name__ == "__main__":
    main()
