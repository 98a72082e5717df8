"""The Debian package that `make package` built, unpacked into a scratch root (never onto the
system) and used from there: its desktop files and manual pages pass their validators, its
icons are the sizes their folders name, and its `balls` command runs the unpacked program in
the user's state folder, from any folder, with nothing else written.

The package comes from BALLS_PACKAGE_DIR (CTest passes build-package/); the test is skipped
only when no package is there."""
import glob
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

from harness import FAILURE_TEXT, Mount, Xvfb, main, wait_for, x_tool
from pictures import MODE_H, MODE_W, WHITE, unscaled, x_screenshot

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACKAGE_DIR = os.environ.get("BALLS_PACKAGE_DIR", os.path.join(SOURCE_DIR, "build-package"))
APP_ID = "org.balls_authors.balls"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
ATTEMPTS = 3  # runs in which the first screenshot may come after the first pause


def project_version():
    cmake = read(os.path.join(SOURCE_DIR, "CMakeLists.txt"))
    return re.search(r"project\(balls VERSION ([0-9.]+)", cmake)[1]


def read(path):
    with open(path) as f:
        return f.read()


def rendered(page, output="utf8"):
    """A manual page as plain text, without the overstrikes of bold and underline."""
    text = subprocess.run(["mandoc", "-T", output, page], capture_output=True, text=True,
                          check=True, timeout=30).stdout
    return re.sub(".\b", "", text)


def listing_of(root):
    """Every path under root with its mode, and a file's content."""
    found = {}
    for path in tree(root):
        full = os.path.join(root, path)
        found[path] = (os.lstat(full).st_mode,
                       read(full) if os.path.isfile(full) and not os.path.islink(full) else None)
    return found


def tree(root):
    """Every path under root, relative to it."""
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        debs = sorted(glob.glob(os.path.join(PACKAGE_DIR, "balls_*.deb")))
        if not debs:
            raise unittest.SkipTest(f"no package in {PACKAGE_DIR}: run `make package` first")
        cls.deb = debs[-1]
        cls.dbgsym = cls.deb.replace("balls_", "balls-dbgsym_")
        cls.root = tempfile.mkdtemp(prefix="balls-root-")
        for deb in (cls.deb, cls.dbgsym):
            subprocess.run(["dpkg-deb", "-x", deb, cls.root], check=True, timeout=60)
        cls.usr = os.path.join(cls.root, "usr")
        cls.command = os.path.join(cls.usr, "games", "balls")
        cls.program = os.path.join(cls.usr, "lib", "balls", "balls")
        cls.driver = os.path.join(cls.usr, "lib", "balls", "EGAVGA.DRV")
        cls.trace = os.path.join(cls.usr, "bin", "balls-trace")
        cls.version = project_version()
        cls.scratch = tempfile.mkdtemp(prefix="balls-package-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def folder(self, name):
        path = tempfile.mkdtemp(prefix=name + "-", dir=self.scratch)
        os.chmod(path, 0o755)
        return path

    def env(self, home, **extra):
        """A session's environment: no display unless given, the unpacked games folder on
        the path."""
        env = {"PATH": os.path.join(self.usr, "games") + ":/usr/bin:/bin", "LC_ALL": "C.UTF-8"}
        if home is not None:
            env["HOME"] = home
        env.update({k: v for k, v in extra.items() if v is not None})
        return env

    def debug_file(self, binary):
        """Where the debug-symbol package keeps the debug information of `binary`."""
        notes = subprocess.run(["readelf", "-n", binary], capture_output=True, text=True,
                               check=True, env={"LC_ALL": "C"}).stdout
        build_id = re.search(r"Build ID: ([0-9a-f]+)", notes)[1]
        return os.path.join(self.usr, "lib", "debug", ".build-id", build_id[:2],
                            build_id[2:] + ".debug")

    def run_command(self, args, cwd, env, timeout=30):
        """Runs `balls ARGS` by its name, with no terminal: console text goes to stderr."""
        return subprocess.run(["balls", *args], cwd=cwd, env=env, capture_output=True,
                              stdin=subprocess.DEVNULL, start_new_session=True,
                              timeout=timeout)


class Contents(Package):
    def test_the_package_names_its_version_and_architecture(self):
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                              check=True).stdout.strip()
        self.assertEqual(os.path.basename(self.deb), f"balls_{self.version}_{arch}.deb")
        fields = subprocess.run(["dpkg-deb", "-f", self.deb, "Section", "Depends"],
                                capture_output=True, text=True, check=True).stdout
        self.assertIn("Section: games", fields)
        self.assertIn("libsdl2-2.0-0", fields)

    def test_the_debug_symbols_are_in_their_own_package(self):
        fields = subprocess.run(["dpkg-deb", "-f", self.dbgsym, "Package", "Depends", "Section"],
                                capture_output=True, text=True, check=True).stdout
        self.assertEqual(fields.split("\n")[:3], ["Package: balls-dbgsym",
                                                    f"Depends: balls (= {self.version})",
                                                    "Section: debug"])
        for binary in (self.program, self.trace):
            with self.subTest(os.path.basename(binary)):
                sections = subprocess.run(["readelf", "-S", "-W", binary], capture_output=True,
                                          text=True, check=True).stdout
                self.assertNotIn(".debug_info", sections, "the installed binary is stripped")
                debug = subprocess.run(["readelf", "-S", "-W", self.debug_file(binary)],
                                       capture_output=True, text=True, check=True).stdout
                self.assertIn(".debug_info", debug)

    def test_desktop_entry_and_metainfo_validate(self):
        desktop = os.path.join(self.usr, "share", "applications", APP_ID + ".desktop")
        result = subprocess.run(["desktop-file-validate", desktop], capture_output=True,
                                text=True, timeout=30)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        metainfo = os.path.join(self.usr, "share", "metainfo", APP_ID + ".metainfo.xml")
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--no-color",
                                 metainfo], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        remarks = [line for line in result.stdout.splitlines() if re.match(r"[EWIP]: ", line)]
        self.assertEqual(remarks, [])
        self.assertIn(f'version="{self.version}"', read(metainfo))

    def test_manual_pages_are_lint_clean_and_name_the_version(self):
        for page in ("man6/balls.6.gz", "man1/balls-trace.1.gz"):
            with self.subTest(page):
                path = os.path.join(self.usr, "share", "man", page)
                result = subprocess.run(["mandoc", "-T", "lint", path],
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
                self.assertRegex(rendered(path), rf"balls {re.escape(self.version)}\s")
        # The program is where the page says.
        page = rendered(os.path.join(self.usr, "share", "man", "man6", "balls.6.gz"))
        self.assertIn("/" + os.path.relpath(self.program, self.root), page)

    def test_the_manual_pages_document_every_option_and_status(self):
        help_text = subprocess.run([self.trace, "--help"], capture_output=True, text=True,
                                   check=True, timeout=30).stdout
        options = re.findall(r"^  (-\w), (--[a-z]+)", help_text, re.M)
        self.assertIn(("-g", "--gif"), options)
        man = os.path.join(self.usr, "share", "man")
        page = rendered(os.path.join(man, "man1", "balls-trace.1.gz"), "ascii")
        for short, long in options:
            self.assertIn(f"{short}, {long}", page)
        for status in ("0", "1", "2"):
            self.assertRegex(page, rf"\n {{7}}{status}\s")
        games = rendered(os.path.join(man, "man6", "balls.6.gz"), "ascii")
        self.assertRegex(games, r"\n {7}2\s+An argument the program does not take")

    def test_icons_are_the_sizes_their_folders_name(self):
        icons = os.path.join(self.usr, "share", "icons", "hicolor")
        pixels = {}
        for size in ICON_SIZES:
            path = os.path.join(icons, f"{size}x{size}", "apps", APP_ID + ".png")
            got = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True,
                                 capture_output=True, timeout=30).stdout
            info = subprocess.run(["identify", "-format", "%w %h", path], check=True,
                                  capture_output=True, text=True, timeout=30).stdout
            self.assertEqual(info, f"{size} {size}")
            pixels[size] = got
        # The frame's top-left corner is white at every size; the larger sizes repeat the
        # pixels of the 64-pixel icon.
        for size, rgb in pixels.items():
            at = (size + 1) * max(1, size // 64) * 3
            self.assertEqual(tuple(rgb[at:at + 3]), WHITE, size)
        for size in (128, 256):
            big = os.path.join(icons, f"{size}x{size}", "apps", APP_ID + ".png")
            down = subprocess.run(["convert", big, "-sample", "64x64", "-depth", "8", "rgb:-"],
                                  check=True, capture_output=True, timeout=30).stdout
            self.assertEqual(down, pixels[64], size)
        svg = ET.parse(os.path.join(icons, "scalable", "apps", APP_ID + ".svg")).getroot()
        self.assertEqual(svg.get("viewBox"), "0 0 64 64")

    def test_the_copyright_file_is_the_licence(self):
        copyright = read(os.path.join(self.usr, "share", "doc", "balls", "copyright"))
        licence = read(os.path.join(SOURCE_DIR, "LICENSE"))
        self.assertTrue(copyright.startswith("Format: https://www.debian.org/doc/"))
        self.assertIn("Copyright: 2026 The balls authors", copyright)
        # Every line of the permission notice, as the copyright file indents it.
        notice = licence.split("\n\n", 2)[2]
        for line in notice.splitlines():
            if line:
                self.assertIn(" " + line + "\n", copyright)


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


class InTheWindow(Package):
    """The installed command under a private X server."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.x = Xvfb("1280x1024x24")
        png = os.path.join(cls.scratch, "frame-0.png")
        subprocess.run([cls.trace, "--frames", "0", "--screen", png], check=True,
                       stdout=subprocess.DEVNULL, timeout=60)
        cls.frame0 = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], check=True,
                                    capture_output=True, timeout=60).stdout

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()
        super().tearDownClass()

    def start(self, home, start):
        runtime = self.folder("runtime")
        os.chmod(runtime, 0o700)
        proc = subprocess.Popen(["balls"], cwd=start,
                                env=self.env(home, DISPLAY=self.x.display,
                                             XDG_RUNTIME_DIR=runtime),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, start_new_session=True)
        return proc

    def window(self, proc):
        try:
            found = x_tool(self.x.display, "xdotool", "search", "--sync", "--onlyvisible",
                           "--classname", "^balls$", timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            raise AssertionError("no window appeared")
        window = found.split()[0]
        info = {}
        for line in x_tool(self.x.display, "xwininfo", "-id", window).splitlines():
            key, _, value = line.strip().partition(":")
            info[key] = value.strip()
        geometry = tuple(int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                                 "Width", "Height"))
        return window, geometry

    def first_picture(self, geometry):
        """The first screenshot that shows the whole picture, with the frame's corner."""
        x, y, w, h = geometry
        scale = min(w // MODE_W, h // MODE_H)
        origin = (x + (w - MODE_W * scale) // 2, y + (h - MODE_H * scale) // 2)
        corner = (origin[0] + scale, origin[1] + scale)

        def shown():
            shot = x_screenshot(self.x.display)
            if shot.pixel(*corner) != WHITE:
                return None
            return unscaled(shot, origin, scale)

        return wait_for(shown, timeout=10, interval=0.02)

    def end_with_a_key(self, proc, window):
        x_tool(self.x.display, "xdotool", "windowfocus", window)
        x_tool(self.x.display, "xdotool", "key", "--window", window, "space")
        stdout, stderr = proc.communicate(timeout=10)
        return proc.returncode, stdout, stderr

    def test_first_frame_then_a_key_ends_it_with_only_log_txt_written(self):
        shown_frames = []
        for _ in range(ATTEMPTS):
            home, start = self.folder("home"), self.folder("start")
            began = time.monotonic()
            proc = self.start(home, start)
            window, geometry = self.window(proc)
            picture = self.first_picture(geometry)
            late = time.monotonic() - began
            status = self.end_with_a_key(proc, window)
            self.assertEqual(status, (0, b"", b""))
            state = os.path.join(home, ".local", "state", "balls")
            self.assertEqual(os.path.getsize(os.path.join(state, "log.txt")), 0)
            self.assertEqual(tree(home), {".local", ".local/state", ".local/state/balls",
                                          ".local/state/balls/EGAVGA.DRV",
                                          ".local/state/balls/log.txt"})
            self.assertEqual(tree(start), set())
            self.assertIsNotNone(picture, "the picture never showed")
            shown_frames.append((picture == self.frame0, round(late, 2)))
            if picture == self.frame0:
                break
        self.assertTrue(shown_frames[-1][0],
                        f"the first picture was never frame 0 (matched, seconds): {shown_frames}")

    def test_an_io_stop_passes_its_status_through(self):
        home, start = self.folder("home"), self.folder("start")
        state = os.path.join(home, ".local", "state", "balls")
        os.makedirs(state, mode=0o700)
        os.mkdir(os.path.join(state, "log.txt"))
        proc = self.start(home, start)
        stdout, stderr = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 5, stderr)
        report = re.fullmatch(rb"Runtime error 005 at ([0-9A-F]{4}):([0-9A-F]{4})\.\r\n", stdout)
        self.assertIsNotNone(report, stdout)
        self.assertEqual(tree(start), set())
        # With the debug symbols installed, addr2line names the stop's statement.
        address = "0x" + (report[1] + report[2]).decode()
        named = subprocess.run(["addr2line", "-e", self.debug_file(self.program), address],
                               capture_output=True, text=True, check=True).stdout
        where = re.search(r"app/program\.cpp:(\d+)", named)
        self.assertIsNotNone(where, named)
        with open(os.path.join(SOURCE_DIR, "app", "program.cpp")) as f:
            self.assertIn("RunError(", f.read().split("\n")[int(where[1]) - 1])


if __name__ == "__main__":
    # With no package to test, CTest shows the test as skipped rather than passed.
    if not glob.glob(os.path.join(PACKAGE_DIR, "balls_*.deb")):
        print(f"skipped: no package in {PACKAGE_DIR}: run `make package` first")
        sys.exit(77)
    main()
