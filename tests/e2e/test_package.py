"""The Debian package that `make package` built, unpacked into a scratch root (package.py)
and used from there: its desktop files and manual pages pass their validators, its icons are
the sizes their folders name, and its `balls` command runs the unpacked program in the user's
state folder, from any folder, with nothing else written."""
import os
import re
import subprocess
import time
import xml.etree.ElementTree as ET

from harness import SOURCE_DIR, ProgramRun, Xvfb, wait_for
from package import Package, package_main, read, rendered, tree
from pictures import MODE_H, MODE_W, WHITE, unscaled, x_screenshot
from window_run import Run

APP_ID = "org.balls_authors.balls"
ICON_SIZES = (16, 32, 48, 64, 128, 256)
ATTEMPTS = 3  # runs in which the first screenshot may come after the first pause


class Contents(Package):
    def test_the_package_names_its_version_and_architecture(self):
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                              check=True).stdout.strip()
        self.assertEqual(os.path.basename(self.deb), f"balls_{self.version}_{arch}.deb")
        fields = subprocess.run(["dpkg-deb", "-f", self.deb, "Section", "Depends",
                                 "Recommends"], capture_output=True, text=True,
                                check=True).stdout
        self.assertIn("Section: games", fields)
        depends = re.search(r"^Depends: (.*)$", fields, re.M)[1]
        for library in ("libxcb1", "libxcb-shm0", "libxkbcommon-x11-0", "libwayland-client0",
                        "libxkbcommon0", "libdecor-0-0", "libdrm2"):
            self.assertIn(library, depends)
        self.assertNotIn("sdl", depends.lower())
        # The frame's drawing on compositors that want the client to draw it.
        self.assertRegex(fields, r"(?m)^Recommends: libdecor-0-plugin-1-cairo$")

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
        # The software centres' picture: a file of the repository under the homepage, of the
        # size the entry gives.
        root = ET.parse(metainfo).getroot()
        homepage = root.findtext("url[@type='homepage']")
        image = root.find("screenshots/screenshot[@type='default']/image")
        self.assertTrue(homepage and image is not None and image.text.startswith(homepage))
        with open(os.path.join(SOURCE_DIR, image.text[len(homepage):]), "rb") as f:
            header = f.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual((int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")),
                         (int(image.get("width")), int(image.get("height"))))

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

    def program_env(self, home):
        """The environment of the installed command with `home` as its home, on the X server."""
        runtime = self.folder("runtime")
        os.chmod(runtime, 0o700)
        return self.env(home, DISPLAY=self.x.display, XDG_RUNTIME_DIR=runtime)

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

    def end_with_a_key(self, run):
        try:
            run.key("space")
        except AssertionError as failed:
            # The window may have gone with the program: say how the program ended.
            ended = run.proc.poll() is not None
            if not ended:
                run.proc.kill()
            status, stdout, stderr = run.finish()
            raise AssertionError(f"{failed}; the program had {'' if ended else 'not '}ended: "
                                 f"status {status}, {stdout!r}, {stderr!r}") from None
        return run.finish()

    def test_first_frame_then_a_key_ends_it_with_only_log_txt_written(self):
        shown_frames = []
        for _ in range(ATTEMPTS):
            home, start = self.folder("home"), self.folder("start")
            began = time.monotonic()
            with Run(self.x.display, self.program_env(home), command=["balls"], cwd=start,
                     mark_exit=False) as run:
                picture = self.first_picture(run.geometry())
                late = time.monotonic() - began
                status = self.end_with_a_key(run)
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
        with ProgramRun(self.program_env(home), command=["balls"], cwd=start) as run:
            status, stdout, stderr = run.finish(timeout=30)
        self.assertEqual(status, 5, stderr)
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
    package_main()
