"""Signals on the real process, with the consoles and the signal state a program can be given:
a break or a quit request ends the run within 2 s whatever the console does and whatever
signal mask the program inherits; nothing from outside but SIGINT and SIGTERM ends it early; a
failure keeps its status; no failed write ends the process by a signal.

Console text goes to the controlling terminal when there is one, otherwise to standard error.
Every run here is in a session of its own, so it has no terminal unless a test gives it one.
"""
import contextlib
import fcntl
import os
import resource
import select
import signal
import subprocess
import termios
import time

from harness import (ENDS_WITHIN, FRAME_SECONDS, HANG, ProgramRun, ScratchDir, UnderX, Xvfb, main,
                     program_env, wait_for, x_tool)
from window_run import program_window

# The README's promise: a break or a quit request ends the program within this, whatever keeps
# it from its own end.
ENDS_AFTER_A_SIGNAL = 2.0


@contextlib.contextmanager
def full_pipe():
    """The write end of a pipe whose buffer is full and that nobody reads: a blocking write
    there waits for ever."""
    read, write = os.pipe()
    os.set_blocking(write, False)
    try:
        while True:
            os.write(write, b"." * 65536)
    except BlockingIOError:
        pass
    os.set_blocking(write, True)
    try:
        yield write
    finally:
        os.close(read)
        os.close(write)


@contextlib.contextmanager
def stopped_terminal():
    """A terminal whose output is stopped, as Ctrl+S stops it: the program gets it as its
    controlling terminal on standard input. Yields the program's Popen arguments."""
    master, slave = os.openpty()

    def take_terminal():
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    termios.tcflow(slave, termios.TCOOFF)
    try:
        yield {"stdin": slave, "preexec": take_terminal}
    finally:
        termios.tcflow(slave, termios.TCOON)
        os.close(slave)
        os.close(master)


@contextlib.contextmanager
def console_that_takes_nothing(kind):
    """The program's Popen arguments for a console where every write waits for ever."""
    if kind == "terminal stopped by Ctrl+S":
        with stopped_terminal() as arguments:
            yield arguments
    else:
        with full_pipe() as write:
            yield {"stderr": write}


class Program(ProgramRun):
    """One run of the program (harness.ProgramRun) whose standard streams go to /dev/null
    unless given."""

    def __init__(self, env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL, **start):
        super().__init__(env, stdin=stdin, stdout=stdout, stderr=stderr, **start)

    def wait_for_window(self):
        """Returns the window once it is on the screen; the program is in its pauses then."""
        return program_window(self.env["DISPLAY"], self)

    def key(self, window, key):
        x_tool(self.env["DISPLAY"], "xdotool", "windowfocus", "--sync", window)
        x_tool(self.env["DISPLAY"], "xdotool", "key", key)

    def ended(self):
        """The exit status (minus the signal that ended it) and the seconds it took from
        now; None as the status for a hang."""
        started = time.monotonic()
        try:
            status = self.proc.wait(HANG)
        except subprocess.TimeoutExpired:
            status = None
        return status, time.monotonic() - started


@contextlib.contextmanager
def frozen(server):
    """The X server stopped, as a display that never answers: the program waits inside it."""
    os.kill(server.proc.pid, signal.SIGSTOP)
    try:
        time.sleep(0.3)  # the program is waiting for the server by now
        yield
    finally:
        os.kill(server.proc.pid, signal.SIGCONT)


class ConsoleThatTakesNothing(UnderX):
    """A console where every write waits for ever: standard error a full pipe nobody reads, or
    a terminal stopped with Ctrl+S. A break still ends the run with status 255, within 2 s,
    whether the program gets to its own end or the watchdog ends it; the "^C" that cannot be
    written is dropped."""

    def test_a_break_ends_the_run_within_2_s(self):
        breaks = {
            "SIGINT": lambda run, window: run.signal(signal.SIGINT),
            "SIGINT, SIGINT": lambda run, window: run.signal(signal.SIGINT, signal.SIGINT),
            "SIGINT, SIGINT, SIGTERM":
                lambda run, window: run.signal(signal.SIGINT, signal.SIGINT, signal.SIGTERM),
            # No watchdog: the window answers.
            "Ctrl+Pause": lambda run, window: run.key(window, "ctrl+Pause"),
        }
        for kind in ("standard error a full pipe", "terminal stopped by Ctrl+S"):
            for name, send in breaks.items():
                with self.subTest(console=kind, events=name), \
                        console_that_takes_nothing(kind) as console, \
                        Program(self.env, **console) as run:
                    window = run.wait_for_window()
                    time.sleep(0.3)
                    sent = time.monotonic()
                    send(run, window)
                    status, _ = run.ended()
                    self.assertEqual(status, 255)
                    self.assertLess(time.monotonic() - sent, ENDS_AFTER_A_SIGNAL)

    def test_the_watchdog_ends_the_run_within_2_s(self):
        """The display frozen too: the program cannot get to its own end, and the watchdog's
        "^C" must not wait for the console either."""
        for kind in ("standard error a full pipe", "terminal stopped by Ctrl+S"):
            with self.subTest(console=kind), console_that_takes_nothing(kind) as console, \
                    Program(self.env, mark_exit=True, **console) as run:
                run.wait_for_window()
                with frozen(self.x):
                    sent = time.monotonic()
                    run.signal(signal.SIGINT)
                    status, _ = run.ended()
                    elapsed = time.monotonic() - sent
                self.assertEqual(status, 255)
                self.assertFalse(run.ended_through_exit(), "the program got to its own end")
                self.assertLess(elapsed, ENDS_AFTER_A_SIGNAL)


class InheritedSignalState(UnderX):
    """What the parent leaves the program: a signal mask, signals sent from outside."""

    RELIED_ON = {signal.SIGINT, signal.SIGTERM, signal.SIGALRM}

    def test_signals_blocked_at_start_still_end_the_run(self):
        """Started with SIGINT, SIGTERM and the watchdog's SIGALRM blocked, as a parent may
        leave them: the program unblocks what it relies on."""
        def block():
            signal.pthread_sigmask(signal.SIG_BLOCK, self.RELIED_ON)

        for name, sig, status, freeze in (("SIGTERM", signal.SIGTERM, 0, False),
                                          ("SIGINT", signal.SIGINT, 255, False),
                                          ("SIGINT, display frozen", signal.SIGINT, 255, True)):
            with self.subTest(name), Program(self.env, preexec=block, mark_exit=True) as run:
                run.wait_for_window()
                with frozen(self.x) if freeze else contextlib.nullcontext():
                    run.signal(sig)
                    status_seen, seconds = run.ended()
                self.assertEqual(status_seen, status)
                # The watchdog's end when the display is frozen; otherwise the program's own.
                self.assertEqual(run.ended_through_exit(), not freeze)
                self.assertLess(seconds, ENDS_AFTER_A_SIGNAL)

    def test_no_pending_signal_left_still_ends_a_frozen_run(self):
        """Started under `ulimit -i 0`, the process can have no timer of its own: the watchdog
        ends a run whose display never answers all the same."""
        def no_pending_signals():
            resource.setrlimit(resource.RLIMIT_SIGPENDING, (0, 0))

        for name, sig, status in (("SIGTERM", signal.SIGTERM, 0), ("SIGINT", signal.SIGINT, 255)):
            with self.subTest(name), Program(self.env, preexec=no_pending_signals,
                                             mark_exit=True) as run:
                run.wait_for_window()
                with frozen(self.x):
                    run.signal(sig)
                    status_seen, seconds = run.ended()
                self.assertEqual(status_seen, status)
                self.assertFalse(run.ended_through_exit(), "the program got to its own end")
                self.assertLess(seconds, ENDS_AFTER_A_SIGNAL)

    def test_sigint_ignored_at_start_stays_ignored(self):
        """Started with SIGINT ignored, as in the background of a script: SIGINT does nothing,
        twice, and a key still ends the run with status 0 and no "^C"."""
        def ignore():
            signal.signal(signal.SIGINT, signal.SIG_IGN)

        with Program(self.env, stderr=subprocess.PIPE, preexec=ignore, mark_exit=True) as run:
            window = run.wait_for_window()
            run.signal(signal.SIGINT, signal.SIGINT)
            self.assertTrue(run.still_running_after(2 * FRAME_SECONDS + ENDS_AFTER_A_SIGNAL))
            run.key(window, "a")
            status, seconds = run.ended()
            self.assertEqual((status, run.proc.stderr.read()), (0, b""))
            self.assertTrue(run.ended_through_exit())
            self.assertLess(seconds, ENDS_WITHIN)

    def test_the_watchdogs_signal_from_outside_does_nothing(self):
        """Only the program's own timer ends it that way: SIGALRM from anyone else, several
        times, leaves the run going, well past the watchdog's time, until a real quit."""
        with Program(self.env, mark_exit=True) as run:
            run.wait_for_window()
            run.signal(signal.SIGALRM, signal.SIGALRM, signal.SIGALRM)
            self.assertTrue(run.still_running_after(2 * FRAME_SECONDS + ENDS_AFTER_A_SIGNAL))
            run.signal(signal.SIGTERM)
            status, seconds = run.ended()
            self.assertEqual(status, 0)
            self.assertTrue(run.ended_through_exit(), "the watchdog ended it")
            self.assertLess(seconds, ENDS_WITHIN)


def log_txt_a_directory():
    """A scratch folder where "log.txt" cannot be created: runtime error 005."""
    scratch = ScratchDir()
    os.mkdir(scratch.file("log.txt"))
    return scratch


def waiting_to_write_a_pipe(pid):
    """True while the process waits inside a write to a full pipe."""
    try:
        with open(f"/proc/{pid}/wchan") as f:
            return "pipe_write" in f.read()
    except OSError:
        return False


class FailureKeepsItsStatus(UnderX):
    """A failure whose report waits for a reader that never reads: a break or a quit request
    ends the run within 2 s, with the failure's status."""

    def assert_failure_kept(self, env, status, report, scratch=ScratchDir):
        """`report` is the stream the failure's report waits on: "stdout" or "stderr"."""
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name), full_pipe() as write, \
                    Program(env, scratch=scratch(), **{report: write}) as run:
                self.assertTrue(wait_for(lambda: waiting_to_write_a_pipe(run.proc.pid), 30),
                                "the report never waited")
                run.signal(sig)
                status_seen, seconds = run.ended()
                self.assertEqual(status_seen, status)
                self.assertLess(seconds, ENDS_AFTER_A_SIGNAL)

    def test_graphics_failure_on_a_console_that_takes_nothing(self):
        # No display: the failure line waits for standard error's reader.
        self.assert_failure_kept(program_env(), 1, "stderr")

    def test_runtime_error_on_a_standard_output_that_takes_nothing(self):
        self.assert_failure_kept(self.env, 5, "stdout", log_txt_a_directory)


def first_line(stream, seconds):
    """The first line on `stream`, or what came of it within `seconds`."""
    line, deadline = b"", time.monotonic() + seconds
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            break
        byte = os.read(stream.fileno(), 1)
        if not byte:
            break
        line += byte
    return line


@contextlib.contextmanager
def killed_server(x):
    """Kills the X server `x` under the program; yields once it is gone."""
    x.proc.kill()
    x.proc.wait()
    yield


class DisplayGoneDecidesOnce(UnderX):
    """The display goes away under a running program: one line that says so, written without
    waiting for a console that takes nothing, and status 1; a break that came before it ends
    the run as a break. The end is the program's own, never the watchdog's."""

    def gone_line(self, x):
        return f"balls: the X display {x.display} is gone\n".encode()

    def test_the_line_never_waits_for_standard_error(self):
        for kind in ("standard error a full pipe", "terminal stopped by Ctrl+S"):
            with self.subTest(console=kind), console_that_takes_nothing(kind) as console, \
                    Xvfb() as x:
                if "stdin" in console:  # the stopped terminal is standard error too
                    console["stderr"] = console["stdin"]
                with Program(x.env(XDG_RUNTIME_DIR=self.runtime_dir), mark_exit=True,
                             **console) as run:
                    run.wait_for_window()
                    time.sleep(0.3)
                    with killed_server(x):
                        status, seconds = run.ended()
                    self.assertEqual(status, 1)
                    self.assertLess(seconds, ENDS_AFTER_A_SIGNAL)
                    self.assertTrue(run.ended_through_exit(), "the watchdog ended it")

    def test_a_break_before_the_display_goes_ends_as_a_break(self):
        """SIGINT while the display is frozen, then the display gone before the watchdog's
        time: the break decides, "^C" after the line and 255."""
        with Xvfb() as x, Program(x.env(XDG_RUNTIME_DIR=self.runtime_dir),
                                  stderr=subprocess.PIPE, mark_exit=True) as run:
            run.wait_for_window()
            os.kill(x.proc.pid, signal.SIGSTOP)
            time.sleep(0.3)  # the program is waiting for the server by now
            run.signal(signal.SIGINT)
            with killed_server(x):
                status, seconds = run.ended()
            self.assertEqual((status, run.proc.stderr.read()), (255, self.gone_line(x) + b"^C\n"))
            self.assertTrue(run.ended_through_exit(), "the watchdog ended it")
            self.assertLess(seconds, ENDS_AFTER_A_SIGNAL)

    def test_a_break_after_the_display_went_keeps_status_1(self):
        """The break comes once the program has said the display is gone (its line is on
        standard error), so the order is the test's, not the scheduler's."""
        with Xvfb() as x, Program(x.env(XDG_RUNTIME_DIR=self.runtime_dir),
                                  stderr=subprocess.PIPE) as run:
            run.wait_for_window()
            time.sleep(0.3)
            with killed_server(x):
                line = first_line(run.proc.stderr, HANG)
                with contextlib.suppress(ProcessLookupError):
                    run.signal(signal.SIGINT, signal.SIGTERM)
                status, _ = run.ended()
            self.assertEqual((status, line + run.proc.stderr.read()), (1, self.gone_line(x)))


@contextlib.contextmanager
def reader_gone():
    """The write end of a pipe whose reader has gone."""
    read, write = os.pipe()
    os.close(read)
    try:
        yield write
    finally:
        os.close(write)


class NoWriteEndsTheProcess(UnderX):
    """A write that fails raises SIGPIPE (the reader has gone) or SIGXFSZ (past the file-size
    limit); neither ends the program: its statuses stay those of the README."""

    def test_standard_error_whose_reader_has_gone(self):
        for name, signals, freeze in (("second SIGINT", [signal.SIGINT, signal.SIGINT], False),
                                      ("watchdog", [signal.SIGINT], True)):
            with self.subTest(name), reader_gone() as write, \
                    Program(self.env, stderr=write) as run:
                run.wait_for_window()
                with frozen(self.x) if freeze else contextlib.nullcontext():
                    run.signal(*signals)
                    status, seconds = run.ended()
                self.assertEqual(status, 255)
                self.assertLess(seconds, ENDS_AFTER_A_SIGNAL)
        # The line that the display has gone goes to standard error, then status 1.
        with self.subTest("X server lost"), reader_gone() as write, Xvfb() as x, \
                Program(x.env(XDG_RUNTIME_DIR=self.runtime_dir), stderr=write) as run:
            run.wait_for_window()
            x.proc.kill()
            x.proc.wait()
            status, seconds = run.ended()
            self.assertEqual(status, 1)
            self.assertLess(seconds, ENDS_AFTER_A_SIGNAL)

    def test_report_to_a_file_past_the_file_size_limit(self):
        """ulimit -f 0: no byte of a report reaches its file, and the status follows."""
        def no_file_growth():
            resource.setrlimit(resource.RLIMIT_FSIZE,
                               (0, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))

        cases = (("graphics failure", program_env(), "stderr", ScratchDir, None, 1),
                 ("runtime error 005", self.env, "stdout", log_txt_a_directory, None, 5),
                 ("break", self.env, "stderr", ScratchDir, signal.SIGINT, 255))
        for name, env, report, scratch, sig, status in cases:
            folder = scratch()
            with self.subTest(name), open(folder.file("report.txt"), "wb") as file, \
                    Program(env, preexec=no_file_growth, scratch=folder,
                            **{report: file}) as run:
                if sig is not None:
                    run.wait_for_window()
                    run.signal(sig)
                self.assertEqual(run.ended()[0], status)
                self.assertEqual(os.path.getsize(file.name), 0)


if __name__ == "__main__":
    main()
