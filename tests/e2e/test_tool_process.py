"""Faults from outside the tools (balls-trace's screen, mkdriver's driver file, mkicon's icon)
in what the process inherits: closed standard descriptors, readers that have gone, limits,
signals at every moment of the write, a signal ignored at start; no half-written file left."""

import os
import resource
import signal
import subprocess
import unittest

from harness import (DRIVER_SOURCE, HANG, MKDRIVER, MKICON, TRACE, ScratchDir, main,
                     sanitizer_build, wait_for)
from tool_runs import (run_tool, image_size, commands, preloaded_tool_env, write, read,
                       holds_a_file_in, ToolCase)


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
