"""Faults from outside the program, tried on the real process: a damaged or strange driver
file, a current directory where "log.txt" cannot be made, a display that goes away, signals and
floods of keys. Each must end the way the program promises: a clear message, the right exit
status, and nothing touched that the program does not own.

Cases that need root (an unprivileged user to drop to, a file system to mount) or strace (to
hold the program at the moment it creates "log.txt") are skipped with their reason where the
machine does not offer those.

BALLS_FAULT_FLIPS=byte tries one bit per byte of the driver file (the bit position rotating
with the byte) instead of every bit: for the slow sanitizer build.
"""
import concurrent.futures
import errno
import os
import re
import resource
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import driverfile
from harness import (BALLS, DRIVER, FAILURE_STATUS, FAILURE_TEXT, Mount, ScratchDir, UnderX,
                     Xvfb, failure_line, listing, main, wait_for)

NOBODY = 65534
FRAME = 0.58  # one pause of the frame loop, in seconds
# What the end of the program may take on top of the pause: shutting the display down, and in
# the sanitizer build the leak check. Well below a second frame.
END_SLACK = 0.45
# A case that takes this long is a hang.
HANG = 20

NOT_FOUND = "Device driver file not found (EGAVGA.DRV)"
INVALID = "Invalid device driver file (EGAVGA.DRV)"
INVALID_MODE = "Invalid graphics mode for selected driver"
NOT_DETECTED = "Graphics hardware not detected"

REPORT = re.compile(rb"Runtime error (\d{3}) at ([0-9A-F]{4}:[0-9A-F]{4})\.\r\n")
SANITIZER = re.compile(rb"Sanitizer|runtime error:")

with open(DRIVER, "rb") as _f:
    GOOD_DRIVER = _f.read()

# The program keeps SIGINT ignored when it starts with it ignored, as it does in the background
# of a script that runs these tests; from a terminal it starts with the default. Give it that.
if signal.getsignal(signal.SIGINT) == signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)


# --- Running the program ---------------------------------------------------------------------

class Outcome:
    """How one run of the program ended."""

    def __init__(self, status, stdout, stderr, seconds, maxrss_kib):
        self.status = status  # exit status, or minus the signal that ended it
        self.stdout = stdout
        self.stderr = stderr
        self.seconds = seconds
        self.maxrss_kib = maxrss_kib

    def __repr__(self):
        def cut(data, size):
            return None if data is None else data[:size]
        return (f"Outcome(status={self.status}, stdout={cut(self.stdout, 200)!r}, "
                f"stderr={cut(self.stderr, 400)!r}, seconds={self.seconds:.3f})")


def command_for(unprivileged, program=BALLS):
    if unprivileged and os.geteuid() == 0:
        return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", program]
    return [program]


def start(cwd, env, unprivileged=False, preexec_fn=None, command=None):
    """Starts the program in `cwd` with no terminal, in a session of its own."""
    return subprocess.Popen(command or command_for(unprivileged), cwd=cwd, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True,
                            preexec_fn=preexec_fn)


def wait_exit(process, started, timeout):
    """The outcome of `process` (started at `started`) once it ends, with its resource use;
    None if it is still running after `timeout` seconds from now."""
    deadline = time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            return None
        time.sleep(0.002)
    seconds = time.monotonic() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    stdout, stderr = process.communicate()
    return Outcome(process.returncode, stdout, stderr, seconds, usage.ru_maxrss)


def finish(process, started, timeout=HANG):
    """Waits for `process` to end; kills its session after `timeout` seconds and returns None
    for such a hang."""
    outcome = wait_exit(process, started, timeout)
    if outcome is None:
        os.killpg(process.pid, signal.SIGKILL)
        os.wait4(process.pid, 0)
        process.returncode = -signal.SIGKILL
        process.communicate()
    return outcome


def run(cwd, env, unprivileged=False, preexec_fn=None, timeout=HANG):
    started = time.monotonic()
    return finish(start(cwd, env, unprivileged, preexec_fn), started, timeout)


def check_graphics_failure(outcome, text):
    """None when the run ended with the graphics failure line `text` and its status; otherwise
    what is wrong."""
    if outcome is None:
        return "hung"
    if outcome.status != FAILURE_STATUS:
        return f"status {outcome.status}: {outcome!r}"
    if outcome.stdout != b"" or outcome.stderr != failure_line(text):
        return f"output: {outcome!r}"
    return None


def in_parallel(function, cases):
    """function(case) for every case, a few at a time; the list of (case, result) whose result
    is not None."""
    workers = max(2, len(os.sched_getaffinity(0)))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = list(pool.map(function, cases))
    return [(case, result) for case, result in zip(cases, results) if result is not None]


# --- Driver files --------------------------------------------------------------------------

def vga_default_index(records):
    return next(i for i, r in enumerate(records) if r[0] == 9 and r[1] == 2)


def with_default_mode(**fields):
    """The good file with fields of the VGA default mode record changed, checksum right."""
    offsets = {"adapter": (0, "<B"), "number": (1, "<B"), "width": (2, "<H"),
               "height": (4, "<H"), "colours": (6, "<H"), "aspect": (8, "<H"),
               "reserved": (10, "<H")}
    records = driverfile.records(GOOD_DRIVER)
    record = records[vga_default_index(records)]
    for name, value in fields.items():
        if name == "palette":
            record[12 + 3 * value[0]:15 + 3 * value[0]] = bytes(value[1])
            continue
        offset, form = offsets[name]
        struct.pack_into(form, record, offset, value & (0xFF if form == "<B" else 0xFFFF))
    return driverfile.assemble(records)


class DriverFile(UnderX):
    """InitGraph reads "EGAVGA.DRV" in the current directory. Whatever stands there, the run
    ends with the failure line and its status, creates no "log.txt" and touches nothing."""

    seconds = []  # how long each run took, for the summary at the end

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        if cls.seconds:
            ordered = sorted(cls.seconds)
            print(f"  {len(ordered)} runs over damaged driver files: median "
                  f"{ordered[len(ordered) // 2]:.3f} s, slowest {ordered[-1]:.3f} s",
                  file=sys.stderr, flush=True)

    def try_driver(self, content, text):
        """Runs the program over a driver file of `content`; None when it ends as it must."""
        with ScratchDir(driver=False) as scratch:
            with open(scratch.file("EGAVGA.DRV"), "wb") as f:
                f.write(content)
            before = listing(scratch.path)
            outcome = run(scratch.path, self.env)
            if outcome is not None:
                self.seconds.append(outcome.seconds)
            problem = check_graphics_failure(outcome, text)
            if problem is None and listing(scratch.path) != before:
                problem = f"directory changed: {listing(scratch.path)}"
            if problem is None and SANITIZER.search(outcome.stderr):
                problem = f"sanitizer: {outcome.stderr!r}"
            return problem

    def test_not_a_regular_readable_file(self):
        """Every kind of directory entry that is not a driver file. Missing and a directory
        are among the start-up tests."""
        def unreadable(path):
            with open(path, "wb") as f:
                f.write(GOOD_DRIVER)
            os.chmod(path, 0o000)

        def fifo(path):  # no writer: opening it must not wait for one
            os.mkfifo(path)

        def fifo_with_writer(path):
            os.mkfifo(path)

        def unix_socket(path):
            with socket.socket(socket.AF_UNIX) as s:
                s.bind(path)

        def sparse_gibibyte(path):  # refused by its size, never read
            with open(path, "wb") as f:
                f.truncate(1 << 30)

        def link_to(target):
            def make(path):
                os.symlink(target, path)
            make.__name__ = "link to " + target
            return make

        cases = [
            (unreadable, NOT_FOUND, True),
            (link_to("nowhere.drv"), NOT_FOUND, False),
            (link_to("EGAVGA.DRV"), NOT_FOUND, False),  # a loop of links
            (fifo, INVALID, False),
            (fifo_with_writer, INVALID, False),
            (unix_socket, NOT_FOUND, False),  # a socket cannot be opened
            (link_to("/dev/null"), INVALID, False),
            (link_to("/dev/zero"), INVALID, False),
            (link_to("/dev/urandom"), INVALID, False),
            (sparse_gibibyte, INVALID, False),
            # A file whose size says 0 but that has content: noticed, not trusted.
            (link_to("/proc/self/status"), INVALID, False),
            # Opens, then fails to read.
            (link_to("/proc/self/mem"), NOT_FOUND, False),
        ]
        for prepare, text, unprivileged in cases:
            with self.subTest(prepare.__name__), ScratchDir(driver=False) as scratch:
                path = scratch.file("EGAVGA.DRV")
                prepare(path)
                writer = None
                if prepare is fifo_with_writer:
                    writer = os.open(path, os.O_RDWR | os.O_NONBLOCK)
                before = listing(scratch.path)
                try:
                    outcome = run(scratch.path, self.env, unprivileged=unprivileged)
                finally:
                    if writer is not None:
                        os.close(writer)
                self.assertIsNone(check_graphics_failure(outcome, text))
                self.seconds.append(outcome.seconds)
                self.assertEqual(listing(scratch.path), before)
                self.assertNotRegex(outcome.stderr, SANITIZER)
                # Refused by its size or kind: the 1 GiB of zeros never came into memory.
                self.assertLess(outcome.maxrss_kib, 256 * 1024, prepare.__name__)

    def test_every_truncation(self):
        failures = in_parallel(lambda n: self.try_driver(GOOD_DRIVER[:n], INVALID),
                               list(range(len(GOOD_DRIVER))))
        self.assertEqual(failures[:5], [], f"{len(failures)} lengths fail")

    def test_every_bit_flip(self):
        if os.environ.get("BALLS_FAULT_FLIPS") == "byte":
            flips = [(i, i % 8) for i in range(len(GOOD_DRIVER))]
        else:
            flips = [(i, bit) for i in range(len(GOOD_DRIVER)) for bit in range(8)]

        def flipped(flip):
            content = bytearray(GOOD_DRIVER)
            content[flip[0]] ^= 1 << flip[1]
            return self.try_driver(bytes(content), INVALID)

        failures = in_parallel(flipped, flips)
        self.assertEqual(failures[:5], [], f"{len(failures)} of {len(flips)} flips fail")

    def test_right_checksum_over_wrong_values(self):
        records = driverfile.records(GOOD_DRIVER)
        default = vga_default_index(records)
        # The files below are built right but for the one value: the good file comes out of
        # the same builder byte for byte, and a changed value in range is taken.
        self.assertEqual(driverfile.assemble(records), GOOD_DRIVER)
        self.assertEqual(with_default_mode(aspect=10000), GOOD_DRIVER)
        with ScratchDir(driver=False) as scratch:
            with open(scratch.file("EGAVGA.DRV"), "wb") as f:
                f.write(with_default_mode(aspect=12000, width=320))
            process = start(scratch.path, self.env)
            started = time.monotonic()
            self.assertIsNone(wait_exit(process, started, 2 * FRAME), "ended at once")
            os.kill(process.pid, signal.SIGTERM)
            self.assertEqual(finish(process, started).status, 0)

        cases = {
            "width 0": with_default_mode(width=0),
            "height 0": with_default_mode(height=0),
            "width 4097": with_default_mode(width=4097),
            "height 4097": with_default_mode(height=4097),
            "width 100000 in 16 bits": with_default_mode(width=100000),
            "height 100000 in 16 bits": with_default_mode(height=100000),
            "width 65535": with_default_mode(width=65535),
            "300 colours": with_default_mode(colours=300),
            "0 colours": with_default_mode(colours=0),
            "1 colour": with_default_mode(colours=1),
            "17 colours": with_default_mode(colours=17),
            "aspect 0": with_default_mode(aspect=0),
            "aspect 999": with_default_mode(aspect=999),
            "aspect 40001": with_default_mode(aspect=40001),
            "aspect 65535": with_default_mode(aspect=65535),
            "unknown adapter": with_default_mode(adapter=200),
            "mode number 16": with_default_mode(number=16),
            "record's reserved field set": with_default_mode(reserved=1),
            "palette entry past the colours": with_default_mode(colours=4,
                                                                palette=(15, b"\xff\xff\xff")),
            "the default mode twice": driverfile.assemble(records + [records[default]]),
            "no modes": driverfile.assemble([]),
            "33 modes": driverfile.assemble(
                [bytes([9, n % 16]) + bytes(records[default][2:]) for n in range(33)]),
            "count one short": driverfile.assemble(records, count=len(records) - 1),
            "count one over": driverfile.assemble(records, count=len(records) + 1),
            "count 65535": driverfile.assemble(records, count=65535),
            "version 0": driverfile.assemble(records, version=0),
            "version 2": driverfile.assemble(records, version=2),
            "header's reserved field set": driverfile.assemble(records, reserved=1 << 24),
            "another signature": driverfile.assemble(records, signature=b"GDRV\n\r\x1a\n"),
            "a zero checksum": GOOD_DRIVER[:-4] + b"\0\0\0\0",
            "the good file twice": GOOD_DRIVER + GOOD_DRIVER,
        }
        for name, content in cases.items():
            with self.subTest(name):
                self.assertIsNone(self.try_driver(content, INVALID))

    def test_valid_file_without_the_default_mode(self):
        records = driverfile.records(GOOD_DRIVER)
        del records[vga_default_index(records)]
        self.assertIsNone(self.try_driver(driverfile.assemble(records), INVALID_MODE))


# --- log.txt and the current directory --------------------------------------------------------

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
        self.started = time.monotonic()
        self.process = start(cwd, env, command=[
            "strace", "-qq", "-o", self.trace, "-P", "log.txt", "-e", "trace=openat,open,creat",
            "-e", f"inject=openat,open,creat:delay_enter={HOLD_SECONDS * 1000000}", BALLS])
        self.pid = None
        self.seen = []  # what the program was seen doing, for the message of a failure

    def program_pid(self):
        """The program among strace's children: strace also starts short-lived ones of its
        own to probe what the system allows."""
        children = f"/proc/{self.process.pid}/task/{self.process.pid}/children"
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
                with open(f"/proc/{self.pid}/stat") as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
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
        outcome = finish(self.process, self.started, timeout=HANG + HOLD_SECONDS)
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
            started = time.monotonic()
            process = start(parent, self.env, command=[
                "sh", "-c", 'cd gone && rmdir ../gone && exec "$0"', BALLS])
            outcome = finish(process, started)
            self.assertIsNone(check_graphics_failure(outcome, NOT_FOUND))
            self.assertEqual(os.listdir(parent), [])
        finally:
            shutil.rmtree(parent, ignore_errors=True)

    def test_current_directory_deleted_while_running(self):
        # The open log file outlives its directory; the run ends normally.
        with ScratchDir() as scratch:
            process = start(scratch.path, self.env)
            started = time.monotonic()
            try:
                self.assertTrue(wait_for(lambda: os.path.exists(scratch.file("log.txt")), 30))
                time.sleep(0.3)
                shutil.rmtree(scratch.path)
                time.sleep(FRAME)
                self.assertIsNone(wait_exit(process, started, 0))
                process.send_signal(signal.SIGTERM)
                outcome = finish(process, started)
            finally:
                if process.returncode is None:
                    finish(process, started, timeout=0)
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
            with self.subTest(limit=limit), ScratchDir() as scratch:
                process = start(scratch.path, env, preexec_fn=lambda n=limit: resource.setrlimit(
                    resource.RLIMIT_NOFILE, (n, n)))
                started = time.monotonic()
                outcome = wait_exit(process, started, 3)
                if outcome is not None:
                    kind = self.classify_limited(outcome)
                else:
                    process.send_signal(signal.SIGTERM)
                    outcome = finish(process, started)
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
                    process = subprocess.Popen([BALLS], cwd=scratch.path, env=self.env,
                                               stdin=subprocess.DEVNULL, stdout=stdout,
                                               stderr=subprocess.PIPE, start_new_session=True)
                finally:
                    os.close(stdout)
                outcome = finish(process, time.monotonic())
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


# --- The display, the keyboard and signals --------------------------------------------------

def window_of(process, env, timeout=30):
    found = subprocess.run(["xdotool", "search", "--sync", "--pid", str(process.pid)], env=env,
                           capture_output=True, text=True, timeout=timeout)
    return found.stdout.split()[0]


def wait_connected(pid, timeout=30):
    """True once the process holds a socket (its X connection) and sits waiting."""
    def connected():
        try:
            links = [os.readlink(f"/proc/{pid}/fd/{fd}") for fd in os.listdir(f"/proc/{pid}/fd")]
            with open(f"/proc/{pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            return False
        return state == "S" and any(link.startswith("socket:") for link in links)
    return wait_for(connected, timeout)


class DisplayAndSignals(UnderX):
    def assert_clean_end(self, scratch, outcome, status, console):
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
        once however many breaks came; after SIGTERM 0 and nothing. (One signal during a pause
        is among the window tests.)"""
        cases = [
            ("start-up", [signal.SIGINT]),
            ("start-up", [signal.SIGTERM]),
            ("pause", [signal.SIGINT, signal.SIGINT]),
            ("pause", [signal.SIGTERM, signal.SIGINT]),
        ]
        for when, signals in cases:
            name = "+".join(signal.Signals(s).name for s in signals)
            with self.subTest(when=when, signals=name), ScratchDir() as scratch:
                broke = signal.SIGINT in signals
                if when == "start-up":
                    # The X server stopped: the program waits for it inside start-up, its
                    # handlers already set. The signals come; then the server goes on.
                    os.kill(self.x.proc.pid, signal.SIGSTOP)
                    try:
                        process = start(scratch.path, self.env)
                        started = time.monotonic()
                        self.assertTrue(wait_connected(process.pid))
                        for s in signals:
                            os.kill(process.pid, s)
                            time.sleep(0.05)
                        time.sleep(0.2)
                        self.assertIsNone(wait_exit(process, started, 0))
                    finally:
                        os.kill(self.x.proc.pid, signal.SIGCONT)
                    resumed = time.monotonic()
                    outcome = finish(process, started)
                    # The whole first frame ran, and only that one.
                    self.assertGreaterEqual(time.monotonic() - resumed, FRAME)
                    self.assertLess(time.monotonic() - resumed, FRAME + END_SLACK)
                else:
                    process = start(scratch.path, self.env)
                    started = time.monotonic()
                    window_of(process, self.env)
                    time.sleep(0.3)
                    sent = time.monotonic()
                    for s in signals:
                        os.kill(process.pid, s)
                        time.sleep(0.02)
                    outcome = finish(process, started)
                    self.assertLess(time.monotonic() - sent, FRAME + END_SLACK)
                self.assert_clean_end(scratch, outcome, 255 if broke else 0,
                                      b"^C\n" if broke else b"")

    def keys_end_one_frame(self, press):
        with ScratchDir() as scratch:
            process = start(scratch.path, self.env)
            started = time.monotonic()
            window = window_of(process, self.env)
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env,
                           check=True, timeout=30)
            time.sleep(0.3)
            pressed = time.monotonic()
            # The keys go on in the background while the program ends; they are all sent
            # before the next test starts its window.
            keys = threading.Thread(target=press, daemon=True)
            keys.start()
            try:
                outcome = finish(process, started)
                ended = time.monotonic()
            finally:
                keys.join()
            self.assertLess(ended - pressed, FRAME + END_SLACK)
            self.assert_clean_end(scratch, outcome, 0, b"")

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
        own files take their numbers: what a library writes on standard error (here the X
        library's last words when the server dies) must not land in "log.txt"."""
        def close_standard_streams():
            for fd in (0, 1, 2):
                os.close(fd)

        with Xvfb() as x, ScratchDir() as scratch:
            env = x.env(XDG_RUNTIME_DIR=self.runtime_dir)
            process = subprocess.Popen([BALLS], cwd=scratch.path, env=env,
                                       start_new_session=True, preexec_fn=close_standard_streams)
            started = time.monotonic()
            window_of(process, env)
            time.sleep(0.3)
            x.proc.kill()
            x.proc.wait()
            outcome = finish(process, started)
            self.assertIsNotNone(outcome, "hung")
            self.assertGreaterEqual(outcome.status, 0, "ended by a signal")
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
        with Xvfb() as x, ScratchDir() as scratch:
            env = x.env(XDG_RUNTIME_DIR=self.runtime_dir)
            os.kill(x.proc.pid, signal.SIGSTOP)
            process = start(scratch.path, env)
            started = time.monotonic()
            self.assertTrue(wait_connected(process.pid))
            x.proc.kill()
            x.proc.wait()
            killed = time.monotonic()
            outcome = finish(process, started)
            self.assertIsNotNone(outcome, "hung")
            self.assertLess(time.monotonic() - killed, 2.0)
            self.assertIsNone(check_graphics_failure(outcome, NOT_DETECTED))
            self.assertEqual(os.listdir(scratch.path), ["EGAVGA.DRV"])


if __name__ == "__main__":
    main()
