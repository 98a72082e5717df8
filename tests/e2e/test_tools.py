"""Faults from outside the tools (balls-trace's screen, mkdriver's driver file, mkicon's icon)
in the files they write, tried on the real processes: nothing removed or emptied that the tool
did not create, every failure one line with the system's reason and status 1, no half-written
file left, devices, links, modes, owners and full file systems as they are. What the process
inherits (descriptors, signals, limits) is test_tool_process.py's."""

import errno
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import unittest

from harness import (DRIVER_SOURCE, HANG, NOBODY, TRACE, Mount, ScratchDir, as_nobody, listing,
                     main, wait_for)
from tool_runs import (run_tool, commands, write, read, holds_a_file_in, ToolCase, NO_ROOM)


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


if __name__ == "__main__":
    main()
