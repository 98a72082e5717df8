"""Faults at the display and the keyboard, tried on the real process: a display that is not
there or goes away, signals during start-up and during a pause, floods of keys. Each must end
the way the program promises: the right text and exit status, and nothing touched that the
program does not own.
"""
import os
import re
import resource
import signal
import subprocess
import threading
import time
import unittest

from fault_runs import NOT_DETECTED, NOT_FOUND, check_graphics_failure, run
from harness import (BALLS, ENDS_WITHIN, FRAME_SECONDS, ProgramRun, ScratchDir, UnderX, Xvfb,
                     failure_line, main, process_state, wait_for)
from wayland_rig import Sway
from window_run import program_window

RUNTIME_ERROR = re.compile(rb"Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n")


def wait_connected(pid, timeout=30):
    """True once the process holds a socket (its X connection) and sits waiting."""
    def connected():
        try:
            links = [os.readlink(f"/proc/{pid}/fd/{fd}") for fd in os.listdir(f"/proc/{pid}/fd")]
            state = process_state(pid)
        except OSError:
            return False
        return state == "S" and any(link.startswith("socket:") for link in links)
    return wait_for(connected, timeout)


class DisplayAndSignals(UnderX):
    def assert_clean_end(self, program, outcome, status, console):
        scratch = program.scratch
        self.assertIsNotNone(outcome, "hung")
        self.assertEqual(outcome.status, status, outcome)
        self.assertEqual(outcome.stdout, b"")
        # No terminal: console text goes to standard error.
        self.assertEqual(outcome.stderr, console)
        self.assertEqual(sorted(os.listdir(scratch.path)), ["EGAVGA.DRV", "log.txt"])
        self.assertEqual(os.path.getsize(scratch.file("log.txt")), 0)

    def test_signals(self):
        """A break or a quit request, during start-up or during a pause: the frame in progress
        (during start-up, the first) ends, then the program does. After a break "^C" and 255,
        once however many breaks came; after SIGTERM 0 and nothing. The end is the program's own
        (the watchdog's would give the same status), but after a second Ctrl+C, which ends it at
        once. (One signal during a pause is among the window tests.)"""
        cases = [
            ("start-up", [signal.SIGINT]),
            ("start-up", [signal.SIGTERM]),
            ("pause", [signal.SIGINT, signal.SIGINT]),
            ("pause", [signal.SIGTERM, signal.SIGINT]),
        ]
        for when, signals in cases:
            name = "+".join(signal.Signals(s).name for s in signals)
            with self.subTest(when=when, signals=name):
                if when == "start-up":
                    # The X server stopped: the program waits for it inside start-up, its
                    # handlers already set. The signals come; then the server goes on.
                    os.kill(self.x.proc.pid, signal.SIGSTOP)
                with ProgramRun(self.env, mark_exit=True) as program:
                    if when == "start-up":
                        try:
                            self.assertTrue(wait_connected(program.proc.pid))
                            program.signal(*signals)
                            time.sleep(0.2)
                            self.assertIsNone(program.wait_end(0))
                        finally:
                            os.kill(self.x.proc.pid, signal.SIGCONT)
                        resumed = time.monotonic()
                        outcome = program.end()
                        # The whole first frame ran, and only that one: a second would end no
                        # sooner than two pauses after the server went on.
                        self.assertGreaterEqual(time.monotonic() - resumed, FRAME_SECONDS)
                        self.assertLess(time.monotonic() - resumed, 2 * FRAME_SECONDS)
                    else:
                        program_window(self.x.display, program)
                        time.sleep(0.3)
                        sent = time.monotonic()
                        program.signal(*signals, gap=0.02)
                        outcome = program.end()
                        self.assertLess(time.monotonic() - sent, ENDS_WITHIN)
                    broke = signal.SIGINT in signals
                    self.assert_clean_end(program, outcome, 255 if broke else 0,
                                          b"^C\n" if broke else b"")
                    if signals.count(signal.SIGINT) < 2:
                        self.assertTrue(program.ended_through_exit(), "the watchdog ended it")

    def keys_end_one_frame(self, press):
        with ProgramRun(self.env, mark_exit=True) as program:
            window = program_window(self.x.display, program)
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env,
                           check=True, timeout=30)
            time.sleep(0.3)
            pressed = time.monotonic()
            # The keys go on in the background while the program ends; they are all sent
            # before the next test starts its window.
            keys = threading.Thread(target=press, daemon=True)
            keys.start()
            try:
                outcome = program.end()
                ended = time.monotonic()
            finally:
                keys.join()
            self.assertLess(ended - pressed, ENDS_WITHIN)
            self.assert_clean_end(program, outcome, 0, b"")
            self.assertTrue(program.ended_through_exit())

    def test_key_held_down(self):
        # Held long enough for the server's auto-repeat to start; released after the end.
        def hold():
            subprocess.run(["xdotool", "keydown", "a"], env=self.env, check=True, timeout=30)
            try:
                time.sleep(1.5)
            finally:
                subprocess.run(["xdotool", "keyup", "a"], env=self.env, check=True, timeout=30)
        self.keys_end_one_frame(hold)

    def test_flood_of_keys(self):
        def flood():
            subprocess.run(["xdotool", "key", "--delay", "0", "--repeat", "2000", "a", "Escape",
                            "F1", "Return"], env=self.env, check=False, timeout=120,
                           capture_output=True)
        self.keys_end_one_frame(flood)

    def test_closed_standard_streams_are_not_taken_by_log_txt(self):
        """Started with standard input, output and error closed, the program must not let its
        own files take their numbers: what is written on standard error (here the line that the
        X server has gone) must not land in "log.txt"."""
        def close_standard_streams():
            for fd in (0, 1, 2):
                os.close(fd)

        with Xvfb() as x, ProgramRun(x.env(XDG_RUNTIME_DIR=self.runtime_dir), stdin=None,
                                     stdout=None, stderr=None,
                                     preexec=close_standard_streams) as program:
            program_window(x.display, program)
            time.sleep(0.3)
            x.proc.kill()
            x.proc.wait()
            outcome = program.end()
            self.assertIsNotNone(outcome, "hung")
            self.assertGreaterEqual(outcome.status, 0, "ended by a signal")
            scratch = program.scratch
            self.assertEqual(sorted(os.listdir(scratch.path)), ["EGAVGA.DRV", "log.txt"])
            with open(scratch.file("log.txt"), "rb") as f:
                self.assertEqual(f.read(), b"")

    def test_display_that_is_not_there(self):
        """DISPLAY names no server, or is no X display name (the X library crashes on some):
        no display, the graphics failure."""
        for display in (":" + str(os.getpid() % 1000 + 2000), "nonsense::::", "/nowhere:0",
                        ":99999", *(self.x.display + screen for screen in (
                            ".2147483648", ".-1", ".4294967295", ".65535", ".1", ".", "x"))):
            with self.subTest(display=display), ScratchDir() as scratch:
                env = dict(self.env, DISPLAY=display)
                outcome = run(scratch.path, env)
                self.assertIsNone(check_graphics_failure(outcome, NOT_DETECTED))
                self.assertEqual(os.listdir(scratch.path), ["EGAVGA.DRV"])

    def test_x_server_killed_during_start_up(self):
        """The display goes away while the program waits for it to answer: no display, the
        graphics failure, nothing created. (Killed during a pause is among the window
        tests.)"""
        with Xvfb() as x:
            os.kill(x.proc.pid, signal.SIGSTOP)
            with ProgramRun(x.env(XDG_RUNTIME_DIR=self.runtime_dir)) as program:
                self.assertTrue(wait_connected(program.proc.pid))
                x.proc.kill()
                x.proc.wait()
                killed = time.monotonic()
                outcome = program.end()
                self.assertIsNotNone(outcome, "hung")
                self.assertLess(time.monotonic() - killed, 2.0)
                self.assertIsNone(check_graphics_failure(outcome, NOT_DETECTED))
                self.assertEqual(os.listdir(program.scratch.path), ["EGAVGA.DRV"])


class WaylandConnection(unittest.TestCase):
    """What the Wayland client takes for its connection, on a headless sway."""

    @classmethod
    def setUpClass(cls):
        cls.sway = Sway((1024, 768), 1)

    @classmethod
    def tearDownClass(cls):
        cls.sway.stop()

    def start_on_sway(self, scratch, env, pass_fds=(), preexec=None):
        """A run as the compositor's user in `scratch`: a harness.ProgramRun."""
        if self.sway.uid is not None:
            os.chown(scratch.path, self.sway.uid, self.sway.uid)
        return ProgramRun(env, command=self.sway.command([BALLS]), cwd=scratch.path,
                          pass_fds=pass_fds, preexec=preexec)

    def run_on_sway(self, scratch, env, pass_fds=()):
        """A run as the compositor's user in `scratch`, to its end."""
        with self.start_on_sway(scratch, env, pass_fds) as program:
            return program.end()

    def test_every_small_descriptor_limit(self):
        """A limit on open files from the lowest up, as on X11: each gives an outcome the
        program promises for the call that runs out, in order, and never the line of a
        compositor that went. Short of descriptors for the window's buffers, the run stops with
        the runtime error 004."""
        order = ["loader", "not detected", "no driver", "004", "runs"]
        seen = []
        for limit in range(3, 16):
            if seen[-2:] == ["runs", "runs"]:
                break
            with self.subTest(limit=limit), ScratchDir() as scratch, self.start_on_sway(
                    scratch, self.sway.client_env(), preexec=lambda n=limit: resource.setrlimit(
                        resource.RLIMIT_NOFILE, (n, n))) as program:
                # Its end, or its window shown and two frames, whose presents make the second
                # buffer, without an end.
                self.assertTrue(wait_for(lambda: program.has_ended() or
                                         self.sway.windows(program.proc.pid), timeout=20))
                outcome = program.wait_end(2 * FRAME_SECONDS)
                if outcome is None:
                    program.signal(signal.SIGTERM)
                    outcome = program.end()
                    self.assertEqual((outcome.status, outcome.stderr), (0, b""), outcome)
                    seen.append("runs")
                    continue
                self.assertNotIn(b"is gone", outcome.stderr)
                if outcome.status == 127:
                    self.assertIn(b"error while loading shared libraries", outcome.stderr)
                    seen.append("loader")
                elif outcome.status == 4:
                    self.assertRegex(outcome.stdout, RUNTIME_ERROR)
                    self.assertEqual(outcome.stderr, b"")
                    seen.append("004")
                else:
                    kinds = {failure_line(NOT_DETECTED): "not detected",
                             failure_line(NOT_FOUND): "no driver"}
                    self.assertEqual(outcome.status, 1, outcome)
                    self.assertIn(outcome.stderr, kinds, outcome)
                    seen.append(kinds[outcome.stderr])
        self.assertEqual(seen, sorted(seen, key=order.index), seen)
        self.assertIn("004", seen)
        self.assertEqual(seen[-1], "runs")

    def test_wayland_socket_naming_no_connection_leaves_the_standard_streams(self):
        """WAYLAND_SOCKET naming a standard stream, or anything that is no Unix stream socket,
        is no connection: the program connects as without it, and standard output and error
        stay its own, where the runtime error report and the failure line go."""
        with open("/dev/null") as file:
            values = ["0", "1", "2", str(file.fileno()), "no number"]
            for value in values:
                with self.subTest(WAYLAND_SOCKET=value, compositor="sway"), \
                        ScratchDir() as scratch:
                    # log.txt the user may not write: the run stops with its report on
                    # standard output once the window is up.
                    with open(scratch.file("log.txt"), "w"):
                        pass
                    os.chmod(scratch.file("log.txt"), 0o444)
                    outcome = self.run_on_sway(
                        scratch, self.sway.client_env(WAYLAND_SOCKET=value),
                        pass_fds=(file.fileno(),))
                    self.assertIsNotNone(outcome, "hung")
                    self.assertEqual((outcome.status, outcome.stderr), (5, b""), outcome)
                    self.assertRegex(outcome.stdout, RUNTIME_ERROR)
                with self.subTest(WAYLAND_SOCKET=value, compositor=None), \
                        ScratchDir() as scratch:
                    env = self.sway.client_env(WAYLAND_SOCKET=value, SDL_VIDEODRIVER="wayland")
                    del env["WAYLAND_DISPLAY"]  # and no wayland-0 in the runtime folder
                    outcome = self.run_on_sway(scratch, env, pass_fds=(file.fileno(),))
                    self.assertIsNone(check_graphics_failure(outcome, NOT_DETECTED))


if __name__ == "__main__":
    main()
