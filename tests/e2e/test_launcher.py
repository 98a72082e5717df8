"""The installed balls command without a display, from the unpacked package (package.py):
what it prepares before the program starts, and what it refuses. The state folder must be a
private folder of the user's own; anything else, and every folder or link it cannot make, is
one balls: line with status 1 and nothing touched."""
import os
import shutil
import stat
import subprocess

from harness import FAILURE_TEXT, Mount, ProgramRun
from package import Package, listing_of, package_main, tree


class Command(Package):
    """The command without a display: what it prepares before the program starts."""

    def state_listing(self, home):
        return tree(home)

    def test_help_and_version_print_and_touch_nothing(self):
        home, start = self.folder("home"), self.folder("start")
        # Also through a link of its own elsewhere, and with no HOME at all.
        link = os.path.join(self.folder("bin"), "balls")
        os.symlink(self.command, link)
        for args, first in ((["--help"], "Usage: balls [--help] [--version]"), (["-V"], f"balls {self.version}"),
                            (["--version", "x"], f"balls {self.version}")):
            for env in (self.env(home), self.env(None)):
                with self.subTest(args=args, home="HOME" in env):
                    result = self.run_command(args, start, env)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout.decode().splitlines()[0], first)
                    self.assertEqual(result.stderr, b"")
            result = subprocess.run([link, *args], cwd=start, env=self.env(home),
                                    capture_output=True, timeout=30)
            self.assertEqual(result.stdout.decode().splitlines()[0], first)
        self.assertEqual(tree(home) | tree(start), set())

    def test_help_that_cannot_be_written_is_a_failure(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run(["balls", "--help"], env=self.env(self.folder("home")),
                                    stdout=full, stderr=subprocess.PIPE, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr,
                         b"balls: cannot write standard output: No space left on device\n")

    def test_an_argument_it_does_not_take_is_refused_before_the_state_folder(self):
        home, start = self.folder("home"), self.folder("start")
        for args in (["--bogus"], ["x"], ["--", "x"], ["--", "--"]):
            with self.subTest(args=args):
                result = self.run_command(args, start, self.env(home))
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertRegex(result.stderr, rb"^balls: [^\n]+; try 'balls --help'\n$")
        # A lone "--" ends the options and runs the demonstration.
        result = self.run_command(["--"], start, self.env(home))
        self.assertIn(FAILURE_TEXT.encode(), result.stderr)
        self.assertEqual(tree(start), set())
        self.assertIn(".local/state/balls/EGAVGA.DRV", tree(home))

    def test_without_an_absolute_home_it_refuses_to_start(self):
        start = self.folder("start")
        for home in (None, "", "relative/home"):
            for state in (None, "", "relative/state"):
                with self.subTest(home=home, state=state):
                    result = self.run_command([], start, self.env(home, XDG_STATE_HOME=state))
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(result.stderr, b"balls: HOME is not set to an absolute "
                                     b"path, so there is no folder for log.txt\n")
        self.assertEqual(tree(start), set())

    def test_a_home_that_does_not_exist_is_refused(self):
        start, scratch = self.folder("start"), self.folder("homes")
        regular = os.path.join(scratch, "a file")
        with open(regular, "w"):
            pass
        for home in (os.path.join(scratch, "new", "home"), regular):
            with self.subTest(home=home):
                result = self.run_command([], start, self.env(home))
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(result.stderr.decode(),
                                 f"balls: HOME is set to {home}, which is not an existing "
                                 "folder, so there is no folder for log.txt\n")
        self.assertEqual(tree(scratch), {"a file"})
        self.assertEqual(tree(start), set())

    def test_the_state_folder_must_be_a_private_folder_of_ones_own(self):
        """Anything else is refused with one line saying why, and nothing is touched: a link
        to the user's documents keeps their EGAVGA.DRV and log.txt."""
        def link_to_documents(state, home):
            documents = os.path.join(home, "Documents")
            os.mkdir(documents, 0o700)
            for name in ("EGAVGA.DRV", "log.txt"):
                with open(os.path.join(documents, name), "w") as f:
                    f.write("the user's own " + name)
            os.symlink(documents, state)

        def chmod(mode):
            def make(state, home):
                os.mkdir(state)
                os.chmod(state, mode)
            return make

        def another_users(state, home):
            os.mkdir(state, 0o700)
            os.chown(state, 65534, 65534)

        cases = [("link", link_to_documents, "is a symbolic link; it must be a folder"),
                 ("dangling link", lambda state, home: os.symlink("/nonexistent/x", state),
                  "is a symbolic link to /nonexistent/x, which does not exist"),
                 ("file", lambda state, home: open(state, "w").close(), "is not a folder"),
                 ("open to the group", chmod(0o750), "is open to other users (mode 750)"),
                 ("open to others", chmod(0o701), "is open to other users (mode 701)")]
        if os.geteuid() == 0:
            cases.append(("another user's", another_users, "belongs to another user"))
        for name, make, why in cases:
            with self.subTest(name):
                home = self.folder("home")
                state = os.path.join(home, ".local", "state", "balls")
                os.makedirs(os.path.dirname(state))
                make(state, home)
                before = listing_of(home)
                result = self.run_command([], self.folder("start"), self.env(home))
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                message = result.stderr.decode()
                self.assertTrue(message.startswith(f"balls: the state folder {state} {why}"),
                                message)
                self.assertEqual(message.count("\n"), 1, message)
                self.assertEqual(listing_of(home), before)

    def test_a_folder_or_link_that_cannot_be_made_is_one_line(self):
        """mkdir, ln and mv failing: one balls: line with the reason, not the tool's own."""
        home = self.folder("home")
        with open(os.path.join(home, "a file"), "w"):
            pass
        os.makedirs(os.path.join(home, "st", "balls", "EGAVGA.DRV"))
        os.chmod(os.path.join(home, "st", "balls"), 0o700)
        cases = [("base under a file", os.path.join(home, "a file", "state"),
                  "cannot make {base}: Not a directory"),
                 ("driver link onto a folder", os.path.join(home, "st"),
                  "cannot place the driver file link in {base}/balls: ")]
        mount = Mount("size=64k,mode=0755")
        try:
            if mount.error is None:
                os.mkdir(os.path.join(mount.path, "made"))
                os.mkdir(os.path.join(mount.path, "made", "balls"), 0o700)
                mount.remount("ro")
                cases += [("state folder on a read-only disk", os.path.join(mount.path, "new"),
                           "cannot make {base}: Read-only file system"),
                          ("driver link on a read-only disk", os.path.join(mount.path, "made"),
                           "cannot place the driver file link in {base}/balls: Read-only")]
            for name, base, why in cases:
                with self.subTest(name):
                    result = self.run_command([], self.folder("start"),
                                              self.env(home, XDG_STATE_HOME=base))
                    self.assertEqual((result.returncode, result.stdout), (1, b""))
                    message = result.stderr.decode()
                    self.assertTrue(message.startswith("balls: " + why.format(base=base)),
                                    message)
                    self.assertEqual(message.count("\n"), 1, message)
        finally:
            mount.close()
        self.assertEqual(tree(home), {"a file", "st", "st/balls", "st/balls/EGAVGA.DRV"})

    def test_state_folder_is_made_private_and_holds_the_driver_link(self):
        for state_home in ("default", "XDG_STATE_HOME", "relative XDG_STATE_HOME"):
            with self.subTest(state_home):
                home, start = self.folder("home"), self.folder("start")
                xdg = {"default": None, "XDG_STATE_HOME": os.path.join(home, "st"),
                       "relative XDG_STATE_HOME": "st"}[state_home]
                base = xdg if xdg and xdg.startswith("/") else os.path.join(home, ".local",
                                                                            "state")
                result = self.run_command([], start, self.env(home, XDG_STATE_HOME=xdg))
                # No display: the program's own graphics failure, its status passed through.
                direct = self.run_program_directly()
                self.assertEqual(result.returncode, direct.returncode)
                self.assertEqual(result.stderr, direct.stderr)
                self.assertIn(FAILURE_TEXT.encode(), result.stderr)
                state = os.path.join(base, "balls")
                self.assertEqual(stat.S_IMODE(os.stat(state).st_mode), 0o700)
                self.assertEqual(os.readlink(os.path.join(state, "EGAVGA.DRV")), self.driver)
                self.assertEqual(tree(start), set())
                self.assertEqual(tree(home), {os.path.relpath(p, home) for p in (
                    *self.parents(base, home), state, os.path.join(state, "EGAVGA.DRV"))})

    def test_two_first_starts_at_once_both_run(self):
        """Two starts that both find no state folder: the one whose mkdir finds the folder made
        by the other takes it as found, checked like any other, and runs."""
        # Losing the race for certain: the folder appears, of the mode in the file "mode"
        # beside this mkdir, just before it makes it.
        tools = self.folder("tools")
        with open(os.path.join(tools, "mkdir"), "w") as f:
            f.write('#!/bin/sh\nfor last; do :; done\n'
                    '/bin/mkdir -p -m "$(cat "${0%/*}/mode")" -- "$last"\n'
                    'exec /bin/mkdir "$@"\n')
        os.chmod(os.path.join(tools, "mkdir"), 0o755)
        direct = self.run_program_directly()
        for mode, refusal in (("700", None), ("755", b"is open to other users (mode 755)")):
            with self.subTest(mode=mode):
                with open(os.path.join(tools, "mode"), "w") as f:
                    f.write(mode)
                env = self.env(self.folder("home"))
                env["PATH"] = tools + ":" + env["PATH"]
                result = self.run_command([], self.folder("start"), env)
                if refusal is None:
                    self.assertEqual((result.returncode, result.stderr),
                                     (direct.returncode, direct.stderr))
                else:
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(refusal, result.stderr)
        # And for real: pairs of first starts at once.
        for pair in range(10):
            with self.subTest(pair=pair):
                env = self.env(self.folder("home"))
                with ProgramRun(env, command=["balls"], cwd=self.folder("start")) as first, \
                        ProgramRun(env, command=["balls"], cwd=self.folder("start")) as second:
                    for run in (first, second):
                        status, _, stderr = run.finish(timeout=30)
                        self.assertEqual((status, stderr), (direct.returncode, direct.stderr))

    def test_a_driver_file_that_is_not_the_link_is_put_back(self):
        home = self.folder("home")
        state = os.path.join(home, ".local", "state", "balls")
        os.makedirs(state, mode=0o700)
        link = os.path.join(state, "EGAVGA.DRV")
        for planted in ("dangling link", "link elsewhere", "regular file"):
            with self.subTest(planted):
                if os.path.lexists(link):
                    os.remove(link)
                if planted == "dangling link":
                    os.symlink("/nonexistent/EGAVGA.DRV", link)
                elif planted == "link elsewhere":
                    os.symlink("/dev/null", link)
                else:
                    shutil.copy(self.driver, link)
                result = self.run_command([], self.folder("start"), self.env(home))
                self.assertIn(b"Graphics hardware not detected", result.stderr)
                self.assertEqual(os.readlink(link), self.driver)
                self.assertEqual(sorted(os.listdir(state)), ["EGAVGA.DRV"])

    def run_program_directly(self):
        folder = self.folder("direct")
        shutil.copy(self.driver, folder)
        return subprocess.run([self.program], cwd=folder, env=self.env(folder),
                              capture_output=True, stdin=subprocess.DEVNULL,
                              start_new_session=True, timeout=30)

    @staticmethod
    def parents(path, top):
        """The folders from below `top` down to and including `path`."""
        found = []
        while path != top and path.startswith(top + "/"):
            found.append(path)
            path = os.path.dirname(path)
        return found

if __name__ == "__main__":
    package_main()
