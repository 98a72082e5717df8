"""The command lines of balls and its tools, run as real processes: what they take, and one
style for the rest. A usage error is one line on standard error, naming the argument and
pointing to --help, with status 2; the texts asked for go to standard output with status 0,
or, when standard output cannot take them, one line and status 1."""
import os
import subprocess
import unittest

from harness import (BALLS, DRIVER_SOURCE, MKDRIVER, MKICON, TRACE, ScratchDir, UnderX,
                     check_usage_error, main)


def run(command, cwd=None, env=None, stdout=subprocess.PIPE, timeout=20):
    return subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=stdout,
                          stderr=subprocess.PIPE, timeout=timeout)


def closed_stdout():
    os.close(1)


def cannot_print(command, stdout):
    """Runs `command` with standard output "/dev/full", "closed", or a "dead pipe" whose
    reader has gone (and SIGPIPE at its default, as a shell leaves it)."""
    if stdout == "closed":
        return subprocess.run(command, stderr=subprocess.PIPE, preexec_fn=closed_stdout,
                              timeout=20)
    if stdout == "dead pipe":
        read, write = os.pipe()
        os.close(read)
        try:
            return run(command, stdout=write)
        finally:
            os.close(write)
    with open(stdout, "wb") as device:
        return run(command, stdout=device)


# Why a text cannot be printed, by where standard output goes.
UNPRINTABLE = [("/dev/full", "No space left on device"), ("closed", "Bad file descriptor"),
               ("dead pipe", "Broken pipe")]


class Balls(UnderX):
    """The program itself, with a display it could open and a driver file it could read."""

    def test_an_argument_it_does_not_take_opens_nothing(self):
        for args, named in [(["--bogus"], "'--bogus'"), (["x"], "'x'"), (["--", "x"], "'x'"),
                            (["-v"], "'-v'"), (["--help=1"], "--help takes no value"),
                            (["--", "--help"], "'--help'"), ([""], "''")]:
            with self.subTest(args=args), ScratchDir() as scratch:
                check_usage_error(self, run([BALLS, *args], cwd=scratch.path, env=self.env),
                                  "balls", named)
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
            for name, reason in UNPRINTABLE:
                with self.subTest(args=args, stdout=name):
                    result = cannot_print([BALLS, *args], name)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr.decode(),
                                     f"balls: cannot write standard output: {reason}\n")


class Tools(unittest.TestCase):
    """balls-trace, mkdriver and mkicon in the same style."""

    def test_usage_errors(self):
        cases = [
            ("balls-trace", [TRACE, "--bogus"], "'--bogus'"),
            ("balls-trace", [TRACE, "-f"], "-f needs a value"),
            ("mkdriver", [MKDRIVER], "SOURCE and OUTPUT"),
            ("mkdriver", [MKDRIVER, DRIVER_SOURCE], "SOURCE and OUTPUT"),
            ("mkdriver", [MKDRIVER, DRIVER_SOURCE, "a", "b"], "more than SOURCE and OUTPUT"),
            ("mkdriver", [MKDRIVER, "-x", DRIVER_SOURCE, "out"], "'-x'"),
            ("mkicon", [MKICON], "png SIZE FILE.png or svg FILE.svg"),
            ("mkicon", [MKICON, "jpg", "a"], "png SIZE FILE.png or svg FILE.svg"),
            ("mkicon", [MKICON, "svg"], "png SIZE FILE.png or svg FILE.svg"),
            ("mkicon", [MKICON, "png", "x16", "a.png"], "SIZE 'x16' is not a number"),
            ("mkicon", [MKICON, "png", "-16", "a.png"], "'-1'"),
            ("mkicon", [MKICON, "png", "65", "a.png"], "no icon of 65 pixels"),
            ("mkicon", [MKICON, "png", "99999999999999999999", "a.png"], "no icon of"),
        ]
        for name, command, named in cases:
            with self.subTest(command=command[1:]), ScratchDir(driver=False) as scratch:
                check_usage_error(self, run(command, cwd=scratch.path), name, named)
                self.assertEqual(os.listdir(scratch.path), [])

    def test_help_texts(self):
        for name, command in [("balls-trace", TRACE), ("mkdriver", MKDRIVER),
                              ("mkicon", MKICON)]:
            for flag in ("-h", "--help", "--he"):
                with self.subTest(name=name, flag=flag):
                    result = run([command, flag])
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertTrue(result.stdout.startswith(f"Usage: {name} ".encode()))

    def test_a_text_that_cannot_be_written(self):
        for command in ([TRACE, "--help"], [TRACE, "-h"], [TRACE, "--version"], [TRACE, "-V"],
                        [MKDRIVER, "--help"], [MKICON, "-h"]):
            for stdout, reason in UNPRINTABLE:
                with self.subTest(command=command, stdout=stdout):
                    result = cannot_print(command, stdout)
                    self.assertEqual(result.returncode, 1)
                    name = os.path.basename(command[0])
                    self.assertEqual(result.stderr.decode(),
                                     f"{name}: cannot write standard output: {reason}\n")


if __name__ == "__main__":
    main()
