"""The command lines of balls and its tools, run as real processes: what they take, and one
style for the rest. A usage error is one line on standard error, naming the argument and
pointing to --help, with status 2; the texts asked for go to standard output with status 0,
or, when standard output cannot take them, one line and status 1."""
import os
import subprocess
import unittest

from harness import BALLS, ScratchDir, UnderX, main


def run(command, cwd=None, env=None, stdout=subprocess.PIPE, timeout=20):
    return subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=timeout)


def closed_stdout():
    os.close(1)


class Balls(UnderX):
    """The program itself, with a display it could open and a driver file it could read."""

    def test_an_argument_it_does_not_take_opens_nothing(self):
        for args, named in [(["--bogus"], "'--bogus'"), (["x"], "'x'"), (["--", "x"], "'x'"),
                            (["-v"], "'-v'"), (["--help=1"], "--help takes no value"),
                            (["--", "--help"], "'--help'"), ([""], "''")]:
            with self.subTest(args=args), ScratchDir() as scratch:
                result = run([BALLS, *args], cwd=scratch.path, env=self.env)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b"")
                message = result.stderr.decode()
                self.assertEqual(message.count("\n"), 1, message)
                self.assertTrue(message.startswith("balls: "), message)
                self.assertIn(named, message)
                self.assertTrue(message.endswith("; try 'balls --help'\n"), message)
                self.assertEqual(os.listdir(scratch.path), ["EGAVGA.DRV"])

    def test_help_and_version_by_any_spelling(self):
        texts = {}
        for args, first in [(["--help"], "Usage: balls [--help] [--version]"),
                            (["--hel"], "Usage: balls"), (["-h"], "Usage: balls"),
                            (["-hV"], "Usage: balls"), (["--version"], "balls "),
                            (["--v"], "balls "), (["-V", "--help"], "balls "),
                            (["--version", "x"], "balls ")]:
            with self.subTest(args=args), ScratchDir() as scratch:
                result = run([BALLS, *args], cwd=scratch.path, env=self.env)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                text = result.stdout.decode()
                self.assertTrue(text.startswith(first), text)
                texts.setdefault(first.split()[0], set()).add(text)
                self.assertEqual(os.listdir(scratch.path), ["EGAVGA.DRV"])
        self.assertEqual(len(texts["Usage:"]), 1)

    def test_a_text_that_cannot_be_written(self):
        for args in (["--help"], ["--version"]):
            for name, reason in [("/dev/full", "No space left on device"),
                                 ("closed", "Bad file descriptor")]:
                with self.subTest(args=args, stdout=name):
                    if name == "closed":
                        result = subprocess.run([BALLS, *args], stderr=subprocess.PIPE,
                                                preexec_fn=closed_stdout, timeout=20)
                    else:
                        with open(name, "wb") as full:
                            result = run([BALLS, *args], stdout=full)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr.decode(),
                                     f"balls: cannot write standard output: {reason}\n")


if __name__ == "__main__":
    main()
