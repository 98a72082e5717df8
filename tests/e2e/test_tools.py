"""Faults from outside the tools (balls-trace's screen, mkdriver's driver file, mkicon's icon),
tried on the real processes: nothing removed or emptied that the tool did not create, every
failure one line with the system's reason and status 1, no half-written file left, whatever the
standard descriptors, the signals and the limits the tool starts with."""
import errno
import os
import resource
import shutil
import signal
import stat
import subprocess
import tempfile
import unittest

from harness import (BUILD_DIR, DRIVER, DRIVER_SOURCE, HANG, MKDRIVER, MKICON, NOBODY, TRACE,
                     Mount, ScratchDir, as_nobody, listing, main, sanitizer_build, wait_for)

OPENKILL = os.path.join(BUILD_DIR, "openkill.so")
NO_ROOM = "No space left on device"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
SANITIZER = "Sanitizer|runtime error:"

with open(DRIVER, "rb") as _f:
    GOOD_DRIVER = _f.read()


def run_tool(command, cwd, **kwargs):
    """One run of a tool: (status, stdout, stderr); a run that takes HANG seconds is a hang."""
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    result = subprocess.run(command, cwd=cwd, stderr=subprocess.PIPE, timeout=HANG, **kwargs)
    return result.returncode, result.stdout, result.stderr.decode(errors="replace")


def load_span(path):
    """The address space the loadable segments of the 64-bit ELF file `path` cover, in bytes,
    page by page."""
    with open(path, "rb") as f:
        header = f.read(64)
        phoff = int.from_bytes(header[0x20:0x28], "little")
        size, count = (int.from_bytes(header[k:k + 2], "little") for k in (0x36, 0x38))
        f.seek(phoff)
        table = f.read(size * count)
    page = resource.getpagesize()
    total = 0
    for k in range(count):
        entry = table[k * size:(k + 1) * size]
        if int.from_bytes(entry[0:4], "little") == 1:  # PT_LOAD
            vaddr = int.from_bytes(entry[0x10:0x18], "little")
            memsz = int.from_bytes(entry[0x28:0x30], "little")
            total += (vaddr + memsz + page - 1) // page * page - vaddr // page * page
    return total


def image_size(program):
    """What the system maps before a program's first instruction: its loadable segments and
    those of its interpreter and the libraries it needs, as ldd lists them, in bytes."""
    listed = subprocess.run(["ldd", program], capture_output=True, text=True, timeout=HANG)
    paths = [word for word in listed.stdout.split() if word.startswith("/")]
    return load_span(program) + sum(load_span(p) for p in paths)


def commands(target):
    """Each tool writing `target`, and what the start of a good result is."""
    return [("balls-trace", [TRACE, "--frames", "2", "--screen", target], PNG_SIGNATURE),
            ("balls-trace --gif", [TRACE, "--frames", "2", "--gif", target],
             b"GIF89a" + (640).to_bytes(2, "little")),
            ("mkdriver", [MKDRIVER, DRIVER_SOURCE, target], GOOD_DRIVER[:8]),
            ("mkicon", [MKICON, "png", "16", target], PNG_SIGNATURE)]


def preloaded_tool_env():
    """The environment for a tool with openkill.so loaded."""
    env = dict(os.environ, LD_PRELOAD=OPENKILL)
    if "ASAN_OPTIONS" in env:  # the sanitizer's library is not the first loaded
        env["ASAN_OPTIONS"] += ":verify_asan_link_order=0"
    return env


def write(path, content):
    with open(path, "w") as f:
        f.write(content)


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def holds_a_file_in(pid, folder):
    """True while the process `pid` holds a file open in `folder`: a tool's new file, which
    has no name while it is written."""
    prefix = os.path.realpath(folder) + "/"
    try:
        links = [os.readlink(f"/proc/{pid}/fd/{fd}") for fd in os.listdir(f"/proc/{pid}/fd")]
    except OSError:
        return False
    return any(link.startswith(prefix) for link in links)


class ToolCase(unittest.TestCase):
    def assert_one_line(self, stderr, *parts):
        self.assertEqual(stderr.count("\n"), 1, stderr)
        self.assertTrue(stderr.endswith("\n"), stderr)
        for part in parts:
            self.assertIn(part, stderr)
        self.assertNotRegex(stderr, SANITIZER)


class Files(ToolCase):
    """What the tools write through, and what stays when they cannot finish."""

    @unittest.skipUnless(os.geteuid() == 0, "making a device node needs root")
    def test_a_device_is_written_in_place_and_kept(self):
        for name, command, _ in commands("full"):
            with self.subTest(name), ScratchDir(driver=False) as scratch:
                os.mknod(scratch.file("full"), 0o666 | stat.S_IFCHR, os.makedev(1, 7))
                status, _, stderr = run_tool(command, scratch.path)
                self.assertEqual(status, 1)
                self.assert_one_line(stderr, "full", NO_ROOM)
                self.assertTrue(stat.S_ISCHR(os.lstat(scratch.file("full")).st_mode))
                self.assertEqual(os.listdir(scratch.path), ["full"])
        # The standard output's link names a device: the device stays, and so does the link.
        with ScratchDir(driver=False) as scratch:
            os.mknod(scratch.file("full"), 0o666 | stat.S_IFCHR, os.makedev(1, 7))
            with open(scratch.file("full"), "wb") as device:
                status, _, stderr = run_tool(
                    [TRACE, "--frames", "0", "--every", "0", "--screen", "/dev/stdout"],
                    scratch.path, stdout=device)
            self.assertEqual(status, 1)
            self.assertIn(NO_ROOM, stderr)
            self.assertTrue(os.path.islink("/dev/stdout"))
            self.assertEqual(os.listdir(scratch.path), ["full"])

    def test_a_link_has_its_target_replaced_and_is_kept(self):
        """Through a chain of links into another folder: the target is replaced whole (its
        mode kept), the links stay as they were; a dangling link has its target created."""
        for name, command, head in commands("links/first"):
            for dangling in (False, True):
                with self.subTest(name, dangling=dangling), ScratchDir(driver=False) as scratch:
                    os.mkdir(scratch.file("links"))
                    os.mkdir(scratch.file("real"))
                    if not dangling:
                        write(scratch.file("real/target"), "old")
                        os.chmod(scratch.file("real/target"), 0o640)
                    os.symlink("second", scratch.file("links/first"))
                    os.symlink("../real/target", scratch.file("links/second"))
                    status, _, stderr = run_tool(command, scratch.path)
                    self.assertEqual((status, stderr), (0, ""))
                    self.assertEqual(os.readlink(scratch.file("links/first")), "second")
                    self.assertEqual(os.readlink(scratch.file("links/second")), "../real/target")
                    self.assertEqual(read(scratch.file("real/target"), "rb")[:8], head)
                    if not dangling:
                        self.assertEqual(stat.S_IMODE(os.stat(scratch.file("real/target"))
                                                      .st_mode), 0o640)
                    self.assertEqual(os.listdir(scratch.file("real")), ["target"])

    def test_an_interrupted_run_through_a_link_keeps_the_old_content(self):
        with ScratchDir(driver=False) as scratch:
            os.mkdir(scratch.file("real"))
            write(scratch.file("real/shot.png"), "old")
            os.symlink("real/shot.png", scratch.file("link.png"))
            proc = subprocess.Popen([TRACE, "--frames", "100000000", "--every", "0", "--screen",
                                     "link.png"], cwd=scratch.path, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            beside = wait_for(lambda: holds_a_file_in(proc.pid, scratch.file("real")),
                              timeout=HANG)
            proc.send_signal(signal.SIGINT)
            proc.communicate(timeout=HANG)
            self.assertTrue(beside, "no temporary file beside the target")
            self.assertEqual(proc.returncode, -signal.SIGINT)
            self.assertEqual(read(scratch.file("real/shot.png")), "old")
            self.assertEqual(sorted(os.listdir(scratch.path)), ["link.png", "real"])
            self.assertEqual(os.listdir(scratch.file("real")), ["shot.png"])

    def test_a_replaced_file_keeps_its_mode_and_owner(self):
        for name, command, head in commands("out"):
            for mode in (0o600, 0o640, 0o755):
                with self.subTest(name, mode=oct(mode)), ScratchDir(driver=False) as scratch:
                    write(scratch.file("out"), "old")
                    os.chmod(scratch.file("out"), mode)
                    if os.geteuid() == 0:
                        os.chown(scratch.file("out"), NOBODY, NOBODY)
                    status, _, stderr = run_tool(command, scratch.path)
                    self.assertEqual((status, stderr), (0, ""))
                    st = os.stat(scratch.file("out"))
                    self.assertEqual(stat.S_IMODE(st.st_mode), mode)
                    if os.geteuid() == 0:
                        self.assertEqual((st.st_uid, st.st_gid), (NOBODY, NOBODY))
                    self.assertEqual(read(scratch.file("out"), "rb")[:8], head)

    @unittest.skipUnless(os.geteuid() == 0, "dropping to another user needs root")
    def test_the_set_id_and_sticky_bits_are_kept(self):
        """A write by an unprivileged user takes the set-ID bits away: they are given back
        before the file is put in place."""
        for name, command, head in commands("out"):
            if name == "mkdriver":
                continue  # reads its source from the checkout, which the user may not reach
            for mode in (0o4755, 0o2755, 0o1755, 0o6711):
                with self.subTest(name, mode=oct(mode)), ScratchDir(driver=False) as scratch:
                    os.chown(scratch.path, NOBODY, NOBODY)
                    write(scratch.file("out"), "old")
                    os.chown(scratch.file("out"), NOBODY, NOBODY)
                    os.chmod(scratch.file("out"), mode)
                    status, _, stderr = run_tool(as_nobody(command), scratch.path)
                    self.assertEqual((status, stderr), (0, ""))
                    self.assertEqual(stat.S_IMODE(os.stat(scratch.file("out")).st_mode), mode)
                    self.assertEqual(read(scratch.file("out"), "rb")[:8], head)

    @unittest.skipUnless(os.geteuid() == 0, "dropping to another user needs root")
    def test_a_file_that_can_be_written_but_not_replaced_is_refused_at_once(self):
        """A file the user may write whose folder does not let them replace it: root's file of
        mode 666 in a sticky folder of mode 1777, or their own in a folder of mode 555. Refused
        before the first frame of a run that would take minutes, and kept."""
        cases = [("another user's file in a sticky folder", 0o1777, 0,
                  "its folder lets only the file's owner replace it"),
                 ("a folder the user may not write", 0o555, NOBODY,
                  "its folder may not be written, so it cannot be replaced whole")]
        for name, folder_mode, owner, reason in cases:
            for option in ("--screen", "--gif"):
                with self.subTest(name, option=option), ScratchDir(driver=False) as scratch:
                    folder = scratch.file("shared")
                    os.mkdir(folder)
                    write(os.path.join(folder, "out"), "old")
                    os.chmod(os.path.join(folder, "out"), 0o666)
                    os.chown(os.path.join(folder, "out"), owner, owner)
                    os.chown(folder, owner, owner)
                    os.chmod(folder, folder_mode)
                    status, _, stderr = run_tool(
                        as_nobody([TRACE, "--frames", "100000000", "--every", "0", option,
                                      "shared/out"]), scratch.path)
                    self.assertEqual(status, 1)
                    self.assert_one_line(stderr, "shared/out", reason)
                    self.assertEqual(read(os.path.join(folder, "out")), "old")
                    self.assertEqual(os.listdir(folder), ["out"])

    def test_a_screen_and_an_animation_of_one_file_are_refused(self):
        """-s and -g naming one file, by the same name or through a link: a usage error, and
        nothing is made or changed. A device takes both."""
        cases = [("the same name", "shot", "shot"), ("a link to it", "shot", "link"),
                 ("a new name twice", "new", "new"), ("a dangling link to it", "new", "dangling")]
        for name, screen, gif in cases:
            with self.subTest(name), ScratchDir(driver=False) as scratch:
                write(scratch.file("shot"), "old")
                os.symlink("shot", scratch.file("link"))
                os.symlink("new", scratch.file("dangling"))
                before = listing(scratch.path)
                status, _, stderr = run_tool([TRACE, "-s", screen, "-g", gif], scratch.path)
                self.assertEqual(status, 2)
                self.assert_one_line(stderr, "--screen and --gif name the same file")
                self.assertEqual(listing(scratch.path), before)
                self.assertEqual(read(scratch.file("shot")), "old")
        with ScratchDir(driver=False) as scratch:
            status, _, stderr = run_tool([TRACE, "-s", "/dev/null", "-g", "/dev/null"],
                                         scratch.path)
            self.assertEqual((status, stderr), (0, ""))

    @unittest.skipUnless(os.geteuid() == 0, "dropping to another user needs root")
    def test_a_file_the_user_may_not_write_is_refused(self):
        """As an unprivileged user, as a shell redirection would be: a read-only file of their
        own, and another user's file, are refused and kept; a file they may write is replaced."""
        cases = [("read-only", 0o444, NOBODY, "Permission denied"),
                 ("another user's", 0o644, 0, "Permission denied"),
                 ("writable", 0o644, NOBODY, None)]
        # The user may not reach the checkout (a home folder of mode 700): mkdriver reads a
        # copy of the driver file's source.
        sources = tempfile.TemporaryDirectory(prefix="balls-sources-")
        self.addCleanup(sources.cleanup)
        os.chmod(sources.name, 0o755)
        source = shutil.copy(DRIVER_SOURCE, sources.name)
        os.chmod(source, 0o644)
        for name, command, head in commands("out"):
            command = [source if part == DRIVER_SOURCE else part for part in command]
            for case, mode, owner, reason in cases:
                with self.subTest(name, file=case), ScratchDir(driver=False) as scratch:
                    os.chown(scratch.path, NOBODY, NOBODY)
                    write(scratch.file("out"), "old")
                    os.chown(scratch.file("out"), owner, owner)
                    os.chmod(scratch.file("out"), mode)
                    status, _, stderr = run_tool(as_nobody(command), scratch.path)
                    self.assertEqual(os.listdir(scratch.path), ["out"])
                    if reason is None:
                        self.assertEqual((status, stderr), (0, ""))
                        self.assertEqual(read(scratch.file("out"), "rb")[:8], head)
                        self.assertEqual(stat.S_IMODE(os.stat(scratch.file("out")).st_mode),
                                         mode)
                        continue
                    self.assertEqual(status, 1)
                    self.assert_one_line(stderr, "out", reason)
                    self.assertEqual(read(scratch.file("out")), "old")

    def test_the_longest_name_takes_its_temporary_file(self):
        for name, command, head in commands("n" * 250) + commands("n" * 255):
            with self.subTest(name, size=len(command[-1])), ScratchDir(driver=False) as scratch:
                status, _, stderr = run_tool(command, scratch.path)
                self.assertEqual((status, stderr), (0, ""))
                self.assertEqual(os.listdir(scratch.path), [command[-1]])
                self.assertEqual(read(scratch.file(command[-1]), "rb")[:8], head)
        # One more is the system's own refusal.
        with ScratchDir(driver=False) as scratch:
            status, _, stderr = run_tool(commands("n" * 256)[0][1], scratch.path)
            self.assertEqual(status, 1)
            self.assert_one_line(stderr, "File name too long")

    def test_a_screen_file_that_is_standard_output(self):
        """A name for standard output's own file is standard output: the picture alone, never
        mixed with the frame lines, and refused on a terminal."""
        with ScratchDir(driver=False) as scratch:
            status, alone, _ = run_tool([TRACE, "--frames", "3", "--screen", "-"], scratch.path)
            self.assertEqual(status, 0)
            for name in ("/dev/stdout", "/proc/self/fd/1", "out.png"):
                with self.subTest(name):
                    with open(scratch.file("out.png"), "wb") as out:
                        status, _, stderr = run_tool(
                            [TRACE, "--frames", "3", "--screen", name], scratch.path, stdout=out)
                    self.assertEqual((status, stderr), (0, ""))
                    self.assertEqual(read(scratch.file("out.png"), "rb"), alone)
                    self.assertEqual(os.listdir(scratch.path), ["out.png"])
            with open(scratch.file("out.png"), "wb") as out:
                status, _, stderr = run_tool([TRACE, "-e", "2", "-s", "/dev/stdout"],
                                             scratch.path, stdout=out)
            self.assertEqual(status, 2)
            self.assert_one_line(stderr, "--every")
            status, piped, _ = run_tool([TRACE, "-f", "3", "-s", "/dev/stdout"], scratch.path)
            self.assertEqual((status, piped), (0, alone))
        command = f"{TRACE} --frames 100000000 --screen /dev/stdout"
        terminal = subprocess.run(["script", "-qec", command, "/dev/null"], capture_output=True,
                                  timeout=HANG, stdin=subprocess.DEVNULL)
        self.assertEqual(terminal.returncode, 1, terminal.stdout)
        self.assertIn(b"standard output is a terminal", terminal.stdout)

    def test_a_full_file_system_keeps_the_old_file(self):
        for name, command, _ in commands("output"):
            with self.subTest(name):
                mount = Mount("size=64k,mode=0755")
                try:
                    if mount.error:
                        self.skipTest(mount.error)
                    write(os.path.join(mount.path, "output"), "keep")
                    with open(os.path.join(mount.path, "filler"), "wb", buffering=0) as f:
                        try:
                            while True:
                                f.write(b"x" * 512)
                        except OSError as e:
                            self.assertEqual(e.errno, errno.ENOSPC)
                    before = listing(mount.path)
                    status, _, stderr = run_tool(command, mount.path)
                    self.assertEqual(status, 1)
                    self.assert_one_line(stderr, "output", NO_ROOM)
                    self.assertEqual(listing(mount.path), before)
                finally:
                    mount.close()


class Process(ToolCase):
    """The descriptors, signals and limits a tool inherits."""

    def test_closed_standard_descriptors_take_no_file(self):
        """A closed descriptor stays unusable (a write to it fails as on a closed one) but no
        file the tool opens takes its number: the old file is kept whole, or the new one is
        written whole."""
        def closing(*fds):
            return lambda: [os.close(fd) for fd in fds]

        for fds in [(1,), (0, 1, 2), (0,), (2,), (0, 2)]:
            for name, command, head in commands("out"):
                with self.subTest(name, closed=fds), ScratchDir(driver=False) as scratch:
                    write(scratch.file("out"), "old")
                    status, _, stderr = run_tool(command, scratch.path, stdin=None,
                                                 preexec_fn=closing(*fds))
                    if name.startswith("balls-trace") and 1 in fds:
                        # The frame lines cannot be written: the run stops at the first.
                        self.assertEqual(status, 1)
                        self.assertEqual(read(scratch.file("out")), "old")
                        if 2 not in fds:
                            self.assert_one_line(stderr, "standard output",
                                                 "Bad file descriptor")
                    else:
                        self.assertEqual((status, stderr), (0, ""))
                        self.assertEqual(read(scratch.file("out"), "rb")[:8], head)
                    self.assertEqual(os.listdir(scratch.path), ["out"])

    def test_readers_that_have_gone(self):
        """No write raises SIGPIPE, at its default in the tool as a shell leaves it: the write
        fails, the failure is said where it can be, and the status is 1."""
        cases = [("frame lines", [TRACE, "--frames", "100000000", "--screen", "x.png"]),
                 ("a screen", [TRACE, "--frames", "3", "--screen", "-"]),
                 ("an animation", [TRACE, "--frames", "300", "--gif", "-"]),
                 ("a driver file", [MKDRIVER, DRIVER_SOURCE, "-"]),
                 ("an icon", [MKICON, "png", "64", "-"])]
        for name, command in cases:
            for stderr_gone in (False, True):
                with self.subTest(name, stderr_gone=stderr_gone), \
                        ScratchDir(driver=False) as scratch:
                    read_end, write_end = os.pipe()
                    os.close(read_end)
                    try:
                        result = subprocess.run(
                            command, cwd=scratch.path, stdin=subprocess.DEVNULL,
                            stdout=write_end,
                            stderr=write_end if stderr_gone else subprocess.PIPE, timeout=HANG)
                    finally:
                        os.close(write_end)
                    self.assertEqual(result.returncode, 1)
                    if not stderr_gone:
                        self.assert_one_line(result.stderr.decode(), "Broken pipe")
                    self.assertEqual(os.listdir(scratch.path), [])

    def test_a_file_size_limit(self):
        """Under `ulimit -f 0` every write to a regular file fails with "File too large": the
        message and status follow, and the temporary file goes."""
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))

        cases = [(name, command, "out", None) for name, command, _ in commands("out")]
        cases.append(("frame lines", [TRACE, "--frames", "100", "--screen", "out"],
                      "standard output", "frames.txt"))
        for name, command, named, frames in cases:
            with self.subTest(name), ScratchDir(driver=False) as scratch:
                write(scratch.file("out"), "old")
                if frames:
                    with open(scratch.file(frames), "wb") as lines:
                        status, _, stderr = run_tool(command, scratch.path, stdout=lines,
                                                     preexec_fn=limited)
                else:
                    status, _, stderr = run_tool(command, scratch.path,
                                                 stdout=subprocess.DEVNULL, preexec_fn=limited)
                self.assertEqual(status, 1)
                self.assert_one_line(stderr, named, "File too large")
                self.assertEqual(read(scratch.file("out")), "old")
                self.assertEqual(sorted(os.listdir(scratch.path)),
                                 sorted(["out"] + ([frames] if frames else [])))

    def start_long_run(self, scratch, preexec_fn=None, option="--screen"):
        """A replay that would take minutes, once its new file for shot.png is open."""
        def no_core_files():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            if preexec_fn:
                preexec_fn()

        proc = subprocess.Popen([TRACE, "--frames", "100000000", "--every", "0", option,
                                 "shot.png"], cwd=scratch.path, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                preexec_fn=no_core_files)
        started = wait_for(lambda: holds_a_file_in(proc.pid, scratch.path), timeout=HANG)
        if not started:
            proc.kill()
            proc.communicate()
            self.fail(f"no new file open: {os.listdir(scratch.path)}")
        return proc

    def test_every_signal_that_ends_it_removes_the_temporary_file(self):
        ending = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                  signal.SIGUSR2, signal.SIGALRM, signal.SIGXCPU, signal.SIGVTALRM,
                  signal.SIGPROF, signal.SIGABRT, signal.SIGIO, signal.SIGPWR, signal.SIGSYS,
                  signal.SIGRTMIN, signal.SIGRTMAX]
        if not sanitizer_build():  # the sanitizer keeps the fault signals for its reports
            ending += [signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL]
        cases = [(number, "--screen") for number in ending] + [(signal.SIGQUIT, "--gif")]
        for number, option in cases:
            with self.subTest(signal.Signals(number).name, option=option), \
                    ScratchDir(driver=False) as scratch:
                write(scratch.file("shot.png"), "old")
                proc = self.start_long_run(scratch, option=option)
                proc.send_signal(number)
                _, stderr = proc.communicate(timeout=HANG)
                self.assertEqual(proc.returncode, -number, stderr)
                self.assertEqual(os.listdir(scratch.path), ["shot.png"])
                self.assertEqual(read(scratch.file("shot.png")), "old")

    def test_sigkill_leaves_no_file_behind(self):
        """The new file has no name while it is written: even a signal that cannot be caught
        leaves nothing but the old file."""
        for option in ("--screen", "--gif"):
            with self.subTest(option=option), ScratchDir(driver=False) as scratch:
                write(scratch.file("shot.png"), "old")
                proc = self.start_long_run(scratch, option=option)
                proc.kill()
                proc.communicate(timeout=HANG)
                self.assertEqual(os.listdir(scratch.path), ["shot.png"])
                self.assertEqual(read(scratch.file("shot.png")), "old")

    def test_a_screen_and_an_animation_change_together_or_not_at_all(self):
        """-s and -g: a run that ends early changes neither file and leaves no temporary file
        of either, wherever the signal comes; one that came between the two renames waits
        until both are in place."""
        def run_with(env, frames):
            return subprocess.run([TRACE, "--frames", str(frames), "--every", "0", "-s", "a.png",
                                   "-g", "b.gif"], cwd=scratch.path, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, timeout=HANG)

        kill_env = preloaded_tool_env()
        cases = [("as the animation is named", dict(kill_env, BALLS_KILL_AT=".b.gif."), "old"),
                 ("as the screen is named", dict(kill_env, BALLS_KILL_AT=".a.png."), "old"),
                 ("between the renames", dict(kill_env, BALLS_KILL_AT_RENAME="b.gif"), "new")]
        for name, env, outcome in cases:
            with self.subTest(name), ScratchDir(driver=False) as scratch:
                for file in ("a.png", "b.gif"):
                    write(scratch.file(file), "old")
                proc = run_with(env, 20)
                self.assertEqual(proc.returncode, -signal.SIGTERM, proc.stderr)
                self.assertEqual(sorted(os.listdir(scratch.path)), ["a.png", "b.gif"])
                contents = {read(scratch.file(f), "rb") == b"old" for f in ("a.png", "b.gif")}
                self.assertEqual(contents, {outcome == "old"})
        with self.subTest("interrupted during the run"), ScratchDir(driver=False) as scratch:
            for file in ("a.png", "b.gif"):
                write(scratch.file(file), "old")
            proc = subprocess.Popen([TRACE, "--frames", "100000000", "--every", "0", "-s",
                                     "a.png", "-g", "b.gif"], cwd=scratch.path,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
            self.assertTrue(wait_for(lambda: holds_a_file_in(proc.pid, scratch.path), HANG))
            proc.send_signal(signal.SIGINT)
            proc.communicate(timeout=HANG)
            self.assertEqual(sorted(os.listdir(scratch.path)), ["a.png", "b.gif"])
            self.assertEqual([read(scratch.file(f)) for f in ("a.png", "b.gif")],
                             ["old", "old"])

    def test_a_signal_as_the_temporary_file_is_named_removes_it(self):
        """The signal comes the moment the new file has its temporary name, before the tool
        could have noted it: the tool notes it first, then ends by the signal, and the name
        goes."""
        for option in ("--screen", "--gif"):
            with self.subTest(option=option), ScratchDir(driver=False) as scratch:
                write(scratch.file("shot.png"), "old")
                env = dict(preloaded_tool_env(), BALLS_KILL_AT=".shot.png.")
                proc = subprocess.run([TRACE, "--frames", "1000", option, "shot.png"],
                                      cwd=scratch.path, env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                      timeout=HANG)
                self.assertEqual(proc.returncode, -signal.SIGTERM, proc.stderr)
                self.assertEqual(os.listdir(scratch.path), ["shot.png"])
                self.assertEqual(read(scratch.file("shot.png")), "old")

    def test_a_signal_ignored_at_start_stays_ignored(self):
        for number in (signal.SIGINT, signal.SIGUSR1, signal.SIGHUP):
            with self.subTest(signal.Signals(number).name), ScratchDir(driver=False) as scratch:
                proc = self.start_long_run(
                    scratch, preexec_fn=lambda: signal.signal(number, signal.SIG_IGN))
                proc.send_signal(number)
                still = wait_for(lambda: proc.poll() is not None, timeout=1) is False
                proc.terminate()
                proc.communicate(timeout=HANG)
                self.assertTrue(still, "ended by an ignored signal")
                self.assertEqual(proc.returncode, -signal.SIGTERM)
                self.assertEqual(os.listdir(scratch.path), [])

    @unittest.skipIf(sanitizer_build(), "the sanitizer build cannot run in a small address space")
    def test_out_of_memory(self):
        """Address-space limits from what barely loads the replay to what runs it at the
        largest screen: each run succeeds whole, or says so in one line with status 1 and
        leaves no file (out of memory, or its image's library not mapped); none aborts. Below some limit the system cannot even load the program:
        the dynamic loader says so (status 127), or, below what the program and its libraries
        map, the kernel ends the exec with SIGSEGV and no word. Both are before the replay's
        first instruction."""
        def limited(limit):
            return lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        kib = 1 << 10
        runs = {"small": [TRACE, "--mode", "1x1x2", "--frames", "10"],
                "large": [TRACE, "--mode", "4096x4096x16", "--frames", "1", "--screen",
                          "big.png"],
                "animation": [TRACE, "--mode", "2048x2048x16", "--frames", "1", "--gif",
                              "big.gif"]}
        written = {"small": [], "large": ["big.png"], "animation": ["big.gif"]}
        image = image_size(TRACE)
        outcomes = {name: set() for name in runs}
        for limit in [n * 256 * kib for n in range(4, 64)] + [n * kib * kib
                                                              for n in range(16, 80, 2)]:
            for name, command in runs.items():
                with self.subTest(name, limit_kib=limit // kib), \
                        ScratchDir(driver=False) as scratch:
                    status, stdout, stderr = run_tool(command, scratch.path,
                                                      preexec_fn=limited(limit))
                    if status == 127 and "error while loading shared libraries" in stderr:
                        outcomes[name].add("not loaded")
                        continue
                    if status == -signal.SIGSEGV and stderr == "" and limit < image:
                        outcomes[name].add("not loaded")
                        continue
                    if status == 0:
                        outcomes[name].add("done")
                        self.assertEqual(stderr, "")
                        self.assertEqual(os.listdir(scratch.path), written[name])
                        continue
                    outcomes[name].add("out of memory")
                    self.assertEqual(status, 1, stderr)
                    self.assert_one_line(stderr, "balls-trace: ")
                    # The image's library, loaded before the first frame, may be what no
                    # longer fits: the loader's reason names the library it could not map.
                    self.assertRegex(stderr, r"(?i)memory|\.so\.\d+: failed to map segment")
                    self.assertEqual(os.listdir(scratch.path), [])
        # Every kind of end was seen, so the limits covered what they should.
        self.assertEqual(outcomes["large"], {"not loaded", "out of memory", "done"})
        self.assertEqual(outcomes["animation"], {"not loaded", "out of memory", "done"})
        self.assertIn("done", outcomes["small"])


if __name__ == "__main__":
    main()
