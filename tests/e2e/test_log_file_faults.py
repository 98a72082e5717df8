"""Faults at "log.txt" and the current directory, tried on the real process: a folder where the
file cannot be made, or that goes away. Each must end the way the program promises: the runtime
error line and its code as the exit status, and nothing touched that the program does not own.

Cases that need root (an unprivileged user to drop to, a file system to mount) or strace (to
hold the program at the moment it creates "log.txt") are skipped with their reason where the
machine does not offer those.
"""
import errno
import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import time

from fault_runs import NOT_DETECTED, NOT_FOUND, SANITIZER, check_graphics_failure, run, start
from harness import (BALLS, DRIVER, FAILURE_STATUS, FAILURE_TEXT, FRAME_SECONDS, HANG, Mount,
                     ProgramRun, ScratchDir, UnderX, failure_line, listing, main, process_state,
                     wait_for)

REPORT = re.compile(rb"Runtime error (\d{3}) at ([0-9A-F]{4}:[0-9A-F]{4})\.\r\n")


def can_trace():
    if shutil.which("strace") is None:
        return "strace is not installed"
    probe = subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"], capture_output=True)
    if probe.returncode != 0:
        return "strace cannot trace here: " + probe.stderr.decode(errors="replace").strip()
    return None


HOLD_SECONDS = 3


class HeldAtLogFile:
    """The program under strace, its creation of "log.txt" held back HOLD_SECONDS on entry, so
    that a test can change the world between the reading of the driver file and that call. The
    trace goes to a folder of its own, outside the program's directory."""

    def __init__(self, cwd, env):
        self.trace_dir = tempfile.mkdtemp(prefix="balls-trace-")
        self.trace = os.path.join(self.trace_dir, "strace.txt")
        # The program's own environment, including the sanitizer's settings; the leak check
        # cannot run under a tracer, and the stop this holds exits before it anyway.
        env = dict(env)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        self.process = start(cwd, env, command=[
            "strace", "-qq", "-o", self.trace, "-P", "log.txt", "-e", "trace=openat,open,creat",
            "-e", f"inject=openat,open,creat:delay_enter={HOLD_SECONDS * 1000000}", BALLS])
        self.pid = None
        self.seen = []  # what the program was seen doing, for the message of a failure

    def program_pid(self):
        """The program among strace's children: strace also starts short-lived ones of its
        own to probe what the system allows."""
        children = f"/proc/{self.process.proc.pid}/task/{self.process.proc.pid}/children"
        try:
            with open(children) as f:
                pids = f.read().split()
        except OSError:
            return None
        for pid in pids:
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if f.read().split(b"\0")[0] == BALLS.encode():
                        return int(pid)
            except OSError:
                pass
        return None

    def wait_until_held(self):
        """True once the program has sat in the held call for a while."""
        self.pid = wait_for(self.program_pid, 30)
        if not self.pid:
            return False
        since = None
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                state = process_state(self.pid)
                try:
                    with open(f"/proc/{self.pid}/syscall") as f:
                        call = f.read().split()
                except PermissionError:
                    # Where the system keeps the call from us, a stop that lasts is the held
                    # one: strace lets every other call go on at once.
                    call = None
            except OSError as e:
                self.seen.append(repr(e))
                return False
            if not self.seen or self.seen[-1] != (state, call and call[:1]):
                self.seen.append((state, call and call[:1]))
            held = state == "t" and (call is None or call[:1] in (["2"], ["85"], ["257"]))
            if not held:
                since = None
            elif since is None:
                since = time.monotonic()
            elif time.monotonic() - since > 0.3:
                return True
            time.sleep(0.01)
        return False

    def finish(self):
        outcome = self.process.end(HANG + HOLD_SECONDS)
        self.process.close()
        with open(self.trace) as f:
            trace = f.read()
        shutil.rmtree(self.trace_dir, ignore_errors=True)
        return outcome, trace


def lowest_free_fd(pid):
    used = {int(name) for name in os.listdir(f"/proc/{pid}/fd")}
    return next(n for n in range(len(used) + 1) if n not in used)


class LogFile(UnderX):
    """Creating "log.txt" fails: the runtime error line on standard output and its code as the
    exit status; every stop at the same statement. The start-up tests hold the cases a user
    makes by hand (read-only file, unwritable directory, a directory, links)."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The location every stop at creating the file reports: from a directory in its way.
        with ScratchDir() as scratch:
            os.mkdir(scratch.file("log.txt"))
            outcome = run(scratch.path, cls.env)
        match = REPORT.fullmatch(outcome.stdout) if outcome else None
        cls.location = match.group(2) if match else None

    def assert_stop(self, outcome, code):
        self.assertIsNotNone(outcome, "hung")
        self.assertIsNotNone(self.location)
        self.assertEqual(outcome.stdout, b"Runtime error %03d at %s.\r\n" % (code, self.location),
                         outcome)
        self.assertEqual(outcome.status, code, outcome)
        self.assertNotIn(FAILURE_TEXT.encode(), outcome.stderr)
        self.assertNotRegex(outcome.stderr, SANITIZER)

    def test_current_directory_deleted_before_the_start(self):
        # The driver file went with it: the graphics failure, nothing created anywhere.
        parent = tempfile.mkdtemp(prefix="balls-e2e-")
        try:
            gone = os.path.join(parent, "gone")
            os.mkdir(gone)
            with start(parent, self.env, command=[
                    "sh", "-c", 'cd gone && rmdir ../gone && exec "$0"', BALLS]) as program:
                outcome = program.end()
            self.assertIsNone(check_graphics_failure(outcome, NOT_FOUND))
            self.assertEqual(os.listdir(parent), [])
        finally:
            shutil.rmtree(parent, ignore_errors=True)

    def test_current_directory_deleted_while_running(self):
        # The open log file outlives its directory; the run ends normally.
        with ScratchDir() as scratch, start(scratch.path, self.env) as program:
            try:
                self.assertTrue(wait_for(lambda: os.path.exists(scratch.file("log.txt")), 30))
                time.sleep(0.3)
                shutil.rmtree(scratch.path)
                time.sleep(FRAME_SECONDS)
                self.assertIsNone(program.wait_end(0))
                program.proc.send_signal(signal.SIGTERM)
                outcome = program.end()
            finally:
                program.kill()
                os.makedirs(scratch.path, exist_ok=True)  # for the scratch folder's clean-up
            self.assertEqual((outcome.status, outcome.stdout, outcome.stderr), (0, b"", b""))

    def held_case(self, change):
        """Holds the program at its creation of log.txt, calls change(scratch, pid), lets it go;
        the outcome and the trace."""
        reason = can_trace()
        if reason:
            self.skipTest(reason)
        with ScratchDir() as scratch:
            held = HeldAtLogFile(scratch.path, self.env)
            try:
                self.assertTrue(held.wait_until_held(),
                                f"the program never reached log.txt: {held.seen[-20:]}")
                change(scratch, held.pid)
            finally:
                outcome, trace = held.finish()
                os.makedirs(scratch.path, exist_ok=True)  # for the scratch folder's clean-up
            self.assertIn('"log.txt"', trace)
            self.assertIn("DELAYED", trace)
            return outcome

    def test_current_directory_deleted_between_driver_and_log_file(self):
        def delete(scratch, pid):
            os.unlink(scratch.file("EGAVGA.DRV"))
            os.rmdir(scratch.path)
        self.assert_stop(self.held_case(delete), 3)

    def test_too_many_open_files_at_the_log_file(self):
        def no_descriptor_left(scratch, pid):
            free = lowest_free_fd(pid)
            resource.prlimit(pid, resource.RLIMIT_NOFILE, (free, free))
        self.assert_stop(self.held_case(no_descriptor_left), 4)

    def test_every_small_descriptor_limit(self):
        """A limit on open files from the lowest up: each gives an outcome the program
        promises for the call that runs out, never a crash or a hang. Below the first limit the
        dynamic loader cannot open the libraries at all."""
        seen = []
        env = self.env
        for limit in range(3, 12):
            with self.subTest(limit=limit), ScratchDir() as scratch, \
                    start(scratch.path, env, preexec=lambda n=limit: resource.setrlimit(
                        resource.RLIMIT_NOFILE, (n, n))) as program:
                outcome = program.wait_end(3)
                if outcome is not None:
                    kind = self.classify_limited(outcome)
                else:
                    program.proc.send_signal(signal.SIGTERM)
                    outcome = program.end()
                    self.assertEqual((outcome.status, outcome.stderr), (0, b""), outcome)
                    kind = "runs"
                seen.append(kind)
        # Fewer descriptors never get further than more.
        order = ["loader", "not detected", "no driver", "log.txt", "runs"]
        self.assertEqual(seen, sorted(seen, key=order.index), seen)
        self.assertEqual(seen[-1], "runs")

    def classify_limited(self, outcome):
        if outcome.status == 127:
            self.assertIn(b"error while loading shared libraries", outcome.stderr)
            return "loader"
        if outcome.status == 4:
            self.assert_stop(outcome, 4)
            return "log.txt"
        self.assertEqual(outcome.status, FAILURE_STATUS, outcome)
        self.assertEqual(outcome.stdout, b"")
        # The failure line must be readable text even with no descriptor left for the
        # character set conversion. (Other libraries may say something before it.)
        for text, kind in ((NOT_DETECTED, "not detected"), (NOT_FOUND, "no driver")):
            if outcome.stderr.endswith(failure_line(text)):
                return kind
        self.fail(f"no failure line in {outcome!r}")

    def test_read_only_file_system(self):
        mount = Mount("size=1m,mode=0755")
        try:
            if mount.error:
                self.skipTest(mount.error)
            shutil.copy(DRIVER, os.path.join(mount.path, "EGAVGA.DRV"))
            mount.remount("ro")
            self.assert_stop(run(mount.path, self.env), 150)
            self.assertEqual(os.listdir(mount.path), ["EGAVGA.DRV"])
            # An existing file on it is not truncated.
            mount.remount("rw")
            with open(os.path.join(mount.path, "log.txt"), "w") as f:
                f.write("keep")
            mount.remount("ro")
            self.assert_stop(run(mount.path, self.env), 150)
            with open(os.path.join(mount.path, "log.txt")) as f:
                self.assertEqual(f.read(), "keep")
        finally:
            mount.close()

    def test_file_system_without_room_for_a_file(self):
        mount = Mount("size=1m,nr_inodes=8,mode=0755")
        try:
            if mount.error:
                self.skipTest(mount.error)
            shutil.copy(DRIVER, os.path.join(mount.path, "EGAVGA.DRV"))
            for n in range(100):
                try:
                    open(os.path.join(mount.path, f"filler{n}"), "w").close()
                except OSError as e:
                    self.assertEqual(e.errno, errno.ENOSPC)
                    break
            before = listing(mount.path)
            self.assert_stop(run(mount.path, self.env), 160)
            self.assertEqual(listing(mount.path), before)
        finally:
            mount.close()

    def test_report_that_cannot_be_written(self):
        """Standard output that takes nothing: the report is lost, but the exit status still
        gives the code. A pipe whose reader has gone must not end the program by SIGPIPE."""
        def broken_pipe():
            read, write = os.pipe()
            os.close(read)
            return write

        def full_device():
            return os.open("/dev/full", os.O_WRONLY)

        for make_stdout in (broken_pipe, full_device):
            with self.subTest(make_stdout.__name__), ScratchDir() as scratch:
                os.mkdir(scratch.file("log.txt"))  # access denied
                stdout = make_stdout()
                try:
                    program = ProgramRun(self.env, cwd=scratch.path, stdout=stdout)
                finally:
                    os.close(stdout)
                with program:
                    outcome = program.end()
                self.assertIsNotNone(outcome, "hung")
                self.assertEqual(outcome.status, 5, outcome)
                self.assertNotRegex(outcome.stderr, SANITIZER)

    def test_fifo_without_a_reader(self):
        # Nobody will ever read it: creating the file must not wait for a reader. The device
        # is not ready.
        with ScratchDir() as scratch:
            os.mkfifo(scratch.file("log.txt"))
            outcome = run(scratch.path, self.env, timeout=10)
            self.assert_stop(outcome, 152)
            self.assertEqual(sorted(os.listdir(scratch.path)), ["EGAVGA.DRV", "log.txt"])

if __name__ == "__main__":
    main()
