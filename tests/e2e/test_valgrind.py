"""The real program under valgrind's memcheck in an X server: a normal run of a few frames, with
full screen and back, a new size and a new keymap, ended by a key, with no invalid access, no
use of uninitialised memory and no leak in our code. The suppressions (tests/valgrind.supp)
cover the system libraries only, each with its reason. Skipped in the sanitizer build, whose
program memcheck cannot run."""
import os
import shutil
import tempfile
import time
import unittest

from harness import BALLS, Xvfb, main, sanitizer_build, wait_for, x_tool
from window_run import Run

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SUPPRESSIONS = os.path.join(SOURCE_DIR, "tests", "valgrind.supp")
ERRORS_FOUND = 99


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError as e:
        return str(e)


@unittest.skipIf(shutil.which("valgrind") is None, "valgrind is not installed")
@unittest.skipIf(sanitizer_build(), "the sanitizer build does not run under valgrind")
class Memcheck(unittest.TestCase):
    def test_normal_run(self):
        runtime_dir = tempfile.mkdtemp(prefix="balls-runtime-")
        log_dir = tempfile.mkdtemp(prefix="balls-valgrind-")
        log = os.path.join(log_dir, "memcheck.txt")
        try:
            with Xvfb() as x:
                command = [
                    "valgrind", "--tool=memcheck", f"--error-exitcode={ERRORS_FOUND}",
                    "--leak-check=full", "--show-leak-kinds=definite,possible",
                    "--errors-for-leak-kinds=definite,possible", "--num-callers=40",
                    f"--suppressions={SUPPRESSIONS}", f"--log-file={log}", BALLS]
                try:
                    run = Run(x.display, x.env(XDG_RUNTIME_DIR=runtime_dir), command=command,
                              mark_exit=False, window_timeout=120)
                except AssertionError as no_window:
                    self.fail(f"{no_window}: {read(log)[-6000:]}")
                with run:
                    time.sleep(3)  # a few frames: show, pause, hide, move, collide
                    self.assertIsNone(run.proc.poll())
                    self.other_paths(run)
                    self.assertIsNone(run.proc.poll(), read(log)[-6000:])
                    run.key("space")
                    status, stdout, stderr = run.finish(timeout=120)
                    report = read(log)
                    self.assertEqual(status, 0, report[-6000:])
                    self.assertEqual((stdout, stderr), (b"", b""))
                    self.assertIn("ERROR SUMMARY: 0 errors", report)
                    self.assertEqual(sorted(os.listdir(run.scratch.path)),
                                     ["EGAVGA.DRV", "log.txt"])
                    self.assertEqual(os.path.getsize(run.scratch.file("log.txt")), 0)
        finally:
            shutil.rmtree(log_dir, ignore_errors=True)
            shutil.rmtree(runtime_dir, ignore_errors=True)

    def other_paths(self, run):
        """What the window does beside the frames: full screen and back (a cursor made and
        given back), a new size (its image made anew), a new keymap (read again)."""
        windowed = run.geometry()
        for want in ((0, 0, 1280, 1024), windowed):
            run.key("alt+Return")
            self.assertTrue(wait_for(lambda: run.geometry() == want, 60, interval=0.2),
                            run.geometry())
        x_tool(run.display, "xdotool", "windowsize", run.window, "1000", "900")
        self.assertTrue(wait_for(lambda: run.geometry()[2:] == (1000, 900), 60, interval=0.2),
                        run.geometry())
        x_tool(run.display, "setxkbmap", "us")
        time.sleep(3)  # the new size painted and the keymap read, slowly under memcheck


if __name__ == "__main__":
    main()
