"""Shared pieces of the end-to-end tests: where the build is, what the program's runs look
like, one run of the program and how it ended, a scratch folder to run it in, what /proc
shows of a process, and a private X server.

CTest passes the build folder in BALLS_BUILD_DIR; run by hand, it defaults to ./build-test, where
make test builds.
"""
import atexit
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import zlib

BUILD_DIR = os.path.abspath(os.environ.get("BALLS_BUILD_DIR", "build-test"))
BALLS = os.path.join(BUILD_DIR, "balls")
TRACE = os.path.join(BUILD_DIR, "balls-trace")
DRIVER = os.path.join(BUILD_DIR, "EGAVGA.DRV")
MKDRIVER = os.path.join(BUILD_DIR, "mkdriver")
MKICON = os.path.join(BUILD_DIR, "mkicon")
EXITMARK = os.path.join(BUILD_DIR, "exitmark.so")
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The driver file's readable source, which mkdriver turns into DRIVER.
DRIVER_SOURCE = os.path.join(SOURCE_DIR, "platform", "graph", "drivers", "egavga.txt")

# The unprivileged user that a test running as root drops to: nobody.
NOBODY = 65534
# The failure line's start, as a UTF-8 terminal shows it.
FAILURE_TEXT = "Ошибка инициализации графики:"
# The exit status that follows the failure line.
FAILURE_STATUS = 1
# One pause of the frame loop.
FRAME_MS = 580
FRAME_SECONDS = FRAME_MS / 1000
# A run ends at the end of the frame in which the key came, plus shutdown: well inside this,
# on a loaded machine and in the sanitizer build too. The bound tells an end from a hang, not
# one end from another: the watchdog's comes sooner (ExitMark tells that one apart).
ENDS_WITHIN = FRAME_SECONDS + 2.0


def sanitizer_build():
    """True when the build under test is the sanitizer build."""
    try:
        with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as f:
            return any(line.strip() == "BALLS_SANITIZE:BOOL=ON" for line in f)
    except OSError:
        return False


def machine(path):
    """The ELF class and machine of an executable: (bits, machine number)."""
    with open(path, "rb") as f:
        header = f.read(20)
    assert header[:4] == b"\x7fELF", header[:4]
    return {1: 32, 2: 64}[header[4]], int.from_bytes(header[18:20], "little")


def process_stat(pid):
    """The fields /proc/PID/stat shows for the process `pid` after its name, from its state
    on: the state is field 0, its user and system time in clock ticks fields 11 and 12."""
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()


def process_state(pid):
    """The state /proc shows for the process `pid`: "R" running, "S" asleep, "T" stopped by a
    signal, "t" stopped by its tracer..."""
    return process_stat(pid)[0]


def as_nobody(command):
    """`command` run as NOBODY, by a caller that is root."""
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", *command]


def failure_line(text):
    """The failure line with the graphics error `text`, as standard error gets it in a UTF-8
    locale (a terminal shows it with CR LF)."""
    return (FAILURE_TEXT + text + "\n").encode()


def _readable_suppressions():
    """Some runs drop to an unprivileged user, who may not reach the sanitizers' suppression
    files inside the source tree (a clone in root's private home, say). Point the address and
    leak checkers at copies that everyone can read; the copies go with the test process's
    temporary files."""
    for variable in ("ASAN_OPTIONS", "LSAN_OPTIONS"):
        parts = os.environ.get(variable, "").split(":")
        for i, part in enumerate(parts):
            if part.startswith("suppressions="):
                folder = tempfile.mkdtemp(prefix="balls-sanitizer-")
                atexit.register(shutil.rmtree, folder, True)
                os.chmod(folder, 0o755)
                source = part[len("suppressions="):]
                copy = os.path.join(folder, os.path.basename(source))
                shutil.copyfile(source, copy)
                os.chmod(copy, 0o644)
                parts[i] = "suppressions=" + copy
                os.environ[variable] = ":".join(parts)


_readable_suppressions()

# The program keeps SIGINT ignored when it starts with it ignored, as it does in the background
# of a script that runs these tests; from a terminal it starts with the default. Give it that:
# a handler of this process's own goes back to the default in every child.
if signal.getsignal(signal.SIGINT) == signal.SIG_IGN:
    signal.signal(signal.SIGINT, signal.default_int_handler)


def program_env(display=None, **extra):
    """The environment for a run of the program: no display unless one is given."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("DISPLAY", "WAYLAND", "SDL_", "XDG_SESSION"))}
    env["LC_ALL"] = "C.UTF-8"
    if display is not None:
        env["DISPLAY"] = display
    env.update(extra)
    return env


def preloaded(env, library):
    """`env` with `library` loaded into the program before its own libraries (LD_PRELOAD). In
    the sanitizer build the sanitizer's library is then not the first loaded, which it accepts
    once told."""
    env = dict(env)
    env["LD_PRELOAD"] = " ".join(filter(None, (env.get("LD_PRELOAD"), library)))
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":verify_asan_link_order=0"
    return env


class ExitMark:
    """Tells the program's own end from one that skips it: the program's own end goes through
    exit, the watchdog's end (and a second Ctrl+C's) through _exit, and the status alone is the
    same. `env` loads exitmark.so, which writes the process id into a file of the mark's own
    when the process ends through exit."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="balls-exit-")
        os.chmod(self.folder, 0o777)  # a program run as another user marks its end too
        self.path = os.path.join(self.folder, "exited")

    def env(self, env):
        return preloaded(dict(env, BALLS_EXIT_MARK=self.path), EXITMARK)

    def exited(self, pid):
        """True when the process `pid` has ended through exit."""
        try:
            with open(self.path) as f:
                return str(pid) in f.read().split()
        except FileNotFoundError:
            return False

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class ScratchDir:
    """A fresh current directory for one run, with the driver file copied in by default."""

    def __init__(self, driver=True):
        self.path = tempfile.mkdtemp(prefix="balls-e2e-")
        os.chmod(self.path, 0o755)
        if driver:
            shutil.copy(DRIVER, os.path.join(self.path, "EGAVGA.DRV"))

    def file(self, name):
        return os.path.join(self.path, name)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        subprocess.run(["chmod", "-R", "u+rwX", self.path], check=False)
        shutil.rmtree(self.path, ignore_errors=True)


# A run still going after this long is a hang.
HANG = 20


class Outcome:
    """How one run of the program ended: its exit status (minus the signal that ended it), its
    output, the seconds from its start, its peak memory and the processor time it used."""

    def __init__(self, status, stdout, stderr, seconds, usage):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.seconds = seconds
        self.maxrss_kib = usage.ru_maxrss
        self.cpu_seconds = usage.ru_utime + usage.ru_stime

    def __repr__(self):
        def cut(data, size):
            return None if data is None else data[:size]
        return (f"Outcome(status={self.status}, stdout={cut(self.stdout, 200)!r}, "
                f"stderr={cut(self.stderr, 400)!r}, seconds={self.seconds:.3f})")


class ProgramRun:
    """One run of the program with no terminal, in a session of its own: `command` (this
    build's program unless told) with `env`, in the folder `cwd`, or else in `scratch`, a
    ScratchDir that the run takes and removes when it closes (a fresh one unless given).
    Standard input is /dev/null, standard output and error are pipes, unless given; `pass_fds`
    stay open in the program; `preexec` runs in the child before the program. With `mark_exit`
    it can tell whether the program got to its own end.

    A test starts one (window_run.Run and wayland_rig.WaylandRun wait for its window too),
    drives it from outside, waits for its end (finish for its output, wait_end or end for the
    resources it used as well) and leaves its `with` block, which ends the run's session and
    removes its folder however the test went."""

    def __init__(self, env, command=(BALLS,), scratch=None, cwd=None, mark_exit=False,
                 stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                 pass_fds=(), preexec=None):
        self.scratch = None if cwd is not None else scratch or ScratchDir()
        self.exit_mark = ExitMark() if mark_exit else None
        if self.exit_mark is not None:
            env = self.exit_mark.env(env)
        self.env = env
        self.proc = None
        self.started = time.monotonic()
        try:
            self.proc = subprocess.Popen(list(command), cwd=cwd or self.scratch.path, env=env,
                                         stdin=stdin, stdout=stdout, stderr=stderr,
                                         pass_fds=pass_fds, start_new_session=True,
                                         preexec_fn=preexec)
        except BaseException:
            self.close()
            raise

    def finish(self, timeout=10):
        """Waits for the end: returncode, stdout, stderr."""
        stdout, stderr = self.proc.communicate(timeout=timeout)
        return self.proc.returncode, stdout, stderr

    def wait_end(self, timeout):
        """The Outcome once the run has ended, within `timeout` seconds from now; None when it
        is still running then."""
        deadline = time.monotonic() + timeout
        while True:
            pid, status, usage = os.wait4(self.proc.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                return None
            time.sleep(0.002)
        seconds = time.monotonic() - self.started
        self.proc.returncode = os.waitstatus_to_exitcode(status)
        stdout, stderr = self.proc.communicate()
        return Outcome(self.proc.returncode, stdout, stderr, seconds, usage)

    def end(self, timeout=HANG):
        """The Outcome once the run has ended; after `timeout` seconds, a hang, its session is
        killed and the answer is None."""
        outcome = self.wait_end(timeout)
        if outcome is None:
            self.kill()
            self.proc.communicate()
        return outcome

    def has_ended(self):
        """True once the process has ended, without waiting for it: wait_end still gets its
        resource use after this."""
        return self.proc.returncode is not None or os.waitid(
            os.P_PID, self.proc.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None

    def signal(self, *signals, gap=0.05):
        """Sends each of `signals` to the program, waiting `gap` seconds after each. Unlike
        Popen.send_signal this never reaps the process, so that wait_end still gets its
        resource use (and until it is reaped, the process id is still the program's)."""
        for sig in signals:
            os.kill(self.proc.pid, sig)
            time.sleep(gap)

    def ended_through_exit(self):
        """After the end: True when the program got to its own end, False when something
        skipped it (the watchdog, a signal)."""
        assert self.exit_mark is not None, "started without an exit mark"
        return self.exit_mark.exited(self.proc.pid)

    def still_running_after(self, seconds):
        try:
            self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            return True
        return False

    def mapped_libraries(self):
        """The files the running program has mapped: itself and its libraries."""
        with open(f"/proc/{self.proc.pid}/maps") as maps:
            return {line.split()[-1] for line in maps if "/" in line}

    def kill(self):
        """Ends the run's session at once: the program and whatever its command started."""
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()

    def close(self):
        if self.proc is not None:
            self.kill()
            for pipe in (self.proc.stdout, self.proc.stderr):
                if pipe is not None:
                    pipe.close()
        if self.scratch is not None:
            self.scratch.__exit__(None, None, None)
        if self.exit_mark is not None:
            self.exit_mark.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Xvfb:
    """A private X server on a display number of its own, 1280 x 1024 unless told otherwise,
    with `options` of its own, started by `launcher` (such as unshare) when one is given."""

    def __init__(self, size="1280x1024x24", options=(), launcher=()):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            [*launcher, "Xvfb", "-displayfd", str(write_fd), "-screen", "0", size, "-nolisten",
             "tcp", "-noreset", *options],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()

    def env(self, **extra):
        return program_env(display=self.display, **extra)

    def stop(self):
        end_process(self.proc, 5)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def end_process(proc, timeout):
    """Ends a server the test started, by its process id: asked to, then killed after
    `timeout` seconds."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def x_tool(display, *command, timeout=10):
    """Runs an X client (xdotool, xprop, ...) on `display`; its standard output. A failure says
    what the client said."""
    result = subprocess.run(list(command), env=program_env(display), capture_output=True,
                            text=True, timeout=timeout)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)}: status {result.returncode}: "
                             f"{result.stderr.strip()!r}")
    return result.stdout


class UnderX(unittest.TestCase):
    """The tests of a class share one private X server, `x`, and `env` to run the program on
    it. The session has its runtime directory, as a desktop session has."""

    @classmethod
    def setUpClass(cls):
        cls.runtime_dir = tempfile.mkdtemp(prefix="balls-runtime-")
        cls.x = Xvfb()
        cls.env = cls.x.env(XDG_RUNTIME_DIR=cls.runtime_dir)

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()
        shutil.rmtree(cls.runtime_dir, ignore_errors=True)


def listing(path):
    """What a directory holds: name, type, size and content digest of each entry."""
    entries = {}
    for name in sorted(os.listdir(path)):
        full = os.path.join(path, name)
        st = os.lstat(full)
        digest = None
        if os.path.isfile(full) and not os.path.islink(full) and st.st_size < (1 << 20):
            try:
                with open(full, "rb") as f:
                    digest = zlib.crc32(f.read())
            except OSError:
                pass
        entries[name] = (st.st_mode, st.st_size, digest)
    return entries


class Mount:
    """A small tmpfs of our own, for the faults only a file system gives."""

    def __init__(self, options):
        self.path = tempfile.mkdtemp(prefix="balls-mount-")
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "balls-test", self.path],
                                capture_output=True, text=True)
        self.error = None if result.returncode == 0 else (
            "cannot mount a file system here: " + (result.stderr.strip() or "not permitted"))

    def remount(self, options):
        subprocess.run(["mount", "-o", "remount," + options, self.path], check=True,
                       capture_output=True)

    def close(self):
        if self.error is None:
            subprocess.run(["umount", self.path], check=False, capture_output=True)
        os.rmdir(self.path)


def check_usage_error(test, result, program, named):
    """That `result`, a finished subprocess, is `program`'s usage error: status 2, nothing on
    standard output, one line on standard error naming `named` and pointing to --help."""
    test.assertEqual(result.returncode, 2, result.stderr)
    test.assertEqual(result.stdout, b"")
    message = result.stderr.decode()
    test.assertEqual(message.count("\n"), 1, message)
    test.assertTrue(message.startswith(f"{program}: "), message)
    test.assertIn(named, message)
    test.assertTrue(message.endswith(f"; try '{program} --help'\n"), message)


def wait_for(predicate, timeout, interval=0.05):
    """Polls predicate until it returns a true value or timeout seconds pass."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return value
        time.sleep(interval)


def main():
    unittest.main(verbosity=2)
