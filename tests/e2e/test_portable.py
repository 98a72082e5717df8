"""The replay built for 32-bit x86 against this build's: the same frames, line for line, for
long runs in two modes (640 x 480 with 16 colours, and 320 x 200 with 4, where a pair of
balls that can never part is stopped at its first repeated state). The 32-bit build writes no
screens and says so.

CTest passes the 32-bit balls-trace in BALLS_TRACE_32 (make test builds it in build-i386)."""
import os
import subprocess
import unittest

from harness import TRACE, machine, main
from replay_lines import parse_lines

TRACE_32 = os.environ.get("BALLS_TRACE_32", "")
FRAMES = 200000


class Portable(unittest.TestCase):
    def test_the_32_bit_replay_is_a_32_bit_x86_program(self):
        self.assertTrue(os.path.exists(TRACE_32), f"no 32-bit replay at {TRACE_32!r}")
        self.assertEqual(machine(TRACE_32), (32, 3))  # EM_386
        self.assertEqual(machine(TRACE)[0], 64)

    def test_the_same_frames_on_both(self):
        for mode in ["640x480x16", "320x200x4"]:
            with self.subTest(mode=mode):
                runs = [subprocess.run([trace, "--mode", mode, "--frames", str(FRAMES)],
                                       capture_output=True, timeout=300,
                                       stdin=subprocess.DEVNULL)
                        for trace in (TRACE, TRACE_32)]
                for run in runs:
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertEqual(run.stderr, b"")
                self.assertEqual(len(parse_lines(runs[1].stdout)), FRAMES + 1)
                if runs[0].stdout != runs[1].stdout:
                    lines = [run.stdout.split(b"\n") for run in runs]
                    first = next(i for i, (a, b) in enumerate(zip(*lines)) if a != b)
                    self.fail(f"frame {first} differs:\n{lines[0][first]}\n{lines[1][first]}")

    def test_the_32_bit_replay_refuses_a_screen_and_an_animation_at_once(self):
        for option, name, format in [("--screen", "x.png", b"PNG"), ("--gif", "x.gif", b"GIF")]:
            with self.subTest(option):
                result = subprocess.run([TRACE_32, "--frames", "100000000", option, name],
                                        capture_output=True, timeout=20,
                                        stdin=subprocess.DEVNULL, cwd="/")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"writes no " + format + b" files", result.stderr)


if __name__ == "__main__":
    main()
