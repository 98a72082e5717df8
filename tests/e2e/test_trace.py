"""The headless replay balls-trace: its lines, its arguments and its screenshots."""
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from harness import BALLS, BUILD_DIR, TRACE, check_usage_error, main, process_stat, wait_for
from pictures import BLACK, PALETTE, WHITE
from replay_lines import balls_of, expected_scene, parse_lines

# The starting scene on 640 x 480 with 16 colours: x, y, dx, dy of balls 1 to 10.
REFERENCE_SCENE = [
    (39, 399, -3, 2), (119, 185, -6, -1), (524, 47, 6, -2), (219, 324, 3, -3),
    (218, 225, 5, -3), (113, 401, 4, 5), (549, 381, -5, -5), (38, 280, 4, 1),
    (442, 264, 3, 1), (404, 450, 3, -3),
]
REFERENCE_COLOURS = [3, 6, 5, 12, 4, 5, 1, 1, 3, 4]
REFERENCE_RADII = [20, 23, 20, 27, 21, 24, 24, 25, 27, 29]
# Ball centres after frames 1 and 3 of the reference run; the steps are unchanged.
AFTER_FRAME_1 = [(36, 401), (113, 184), (530, 45), (222, 321), (223, 222), (117, 406),
                 (544, 376), (42, 281), (445, 265), (407, 447)]
AFTER_FRAME_3 = [(30, 405), (101, 182), (542, 41), (228, 315), (233, 216), (125, 416),
                 (534, 366), (50, 283), (451, 267), (413, 441)]

def run_trace(*args, timeout=120):
    return subprocess.run([TRACE, *map(str, args)], capture_output=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)


def processor_ticks(pid):
    """The processor time the process `pid` has used so far, in clock ticks."""
    fields = process_stat(pid)
    return int(fields[11]) + int(fields[12])


def read_png(path):
    """An indexed PNG as ImageMagick reads it: (width, height, rows of RGB pixels, format),
    where format is (bit depth, colour type, the palette as RGB triples)."""
    info = subprocess.run(["identify", "-verbose", path], capture_output=True, check=True,
                          timeout=60).stdout.decode()
    depth = int(re.search(r"png:IHDR\.bit-depth-orig: (\d+)", info).group(1))
    colour_type = int(re.search(r"png:IHDR\.color-type-orig: (\d+)", info).group(1))
    width, height = map(int, re.search(r"png:IHDR\.width,height: (\d+), (\d+)", info).groups())
    entries = re.search(r"Colormap entries: (\d+)", info)
    palette = []
    if entries:
        for n in range(int(entries.group(1))):
            r, g, b = re.search(r"\n +%d: \( *(\d+), *(\d+), *(\d+)\)" % n, info).groups()
            palette.append((int(r), int(g), int(b)))
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                         check=True, timeout=60).stdout
    assert len(rgb) == width * height * 3, (len(rgb), width, height)
    rows = [[tuple(rgb[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows, (depth, colour_type, palette)


def build_version():
    """The project version CMake was configured with."""
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.strip().split("=", 1)[1]
    raise AssertionError("no project version in the build's cache")


class Lines(unittest.TestCase):
    def test_frame_numbers_for_every_step(self):
        cases = [
            ([], [0, 1]),
            (["--frames", 7], list(range(8))),
            (["--frames", 7, "--every", 3], [0, 3, 6, 7]),
            (["--frames", 6, "--every", 3], [0, 3, 6]),
            (["--frames", 7, "--every", 0], [7]),
            (["--frames", 5, "--every", 100], [0, 5]),
            (["--frames", 0], [0]),
            (["--frames", 0, "--every", 0], [0]),
        ]
        for args, frames in cases:
            with self.subTest(args=args):
                result = run_trace(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, b"")
                rows = parse_lines(result.stdout)
                self.assertEqual([row[0] for row in rows], frames)

    def test_reference_run(self):
        rows = parse_lines(run_trace("--frames", 3).stdout)
        self.assertEqual(balls_of(rows[0]), REFERENCE_SCENE)
        steps = [(dx, dy) for _, _, dx, dy in REFERENCE_SCENE]
        self.assertEqual(balls_of(rows[1]), [p + s for p, s in zip(AFTER_FRAME_1, steps)])
        self.assertEqual(balls_of(rows[3]), [p + s for p, s in zip(AFTER_FRAME_3, steps)])

    def test_a_frame_is_the_same_in_a_long_and_a_short_run(self):
        every = parse_lines(run_trace("--frames", 300).stdout)
        self.assertEqual(len(every), 301)
        for frame in (0, 1, 12, 43, 299, 300):
            with self.subTest(frame=frame):
                (only,) = parse_lines(run_trace("--frames", frame, "--every", 0).stdout)
                self.assertEqual(only, every[frame])

    def test_scene_follows_the_mode(self):
        for width, height, colours in [(640, 480, 16), (320, 200, 2), (800, 600, 4),
                                       (4096, 4096, 16), (1, 1, 2), (60, 4096, 3)]:
            with self.subTest(mode=(width, height, colours)):
                result = run_trace("--mode", f"{width}x{height}x{colours}", "--frames", 2)
                self.assertEqual(result.returncode, 0, result.stderr)
                rows = parse_lines(result.stdout)
                self.assertEqual([row[0] for row in rows], [0, 1, 2])
                scene = expected_scene(width, height, colours)
                self.assertEqual(balls_of(rows[0]),
                                 [(x, y, dx, dy) for x, y, _, _, dx, dy in scene])

    def test_progress_stays_off_standard_output(self):
        # The progress line shows once a run has taken a second, on standard error when it is a
        # terminal. However fast the machine, this run takes longer: it is stopped for more
        # than a second once it is in its frames (its start-up takes far less processor time
        # than it has used by then), and has most of them still to run after.
        frames = 5000000
        master, slave = os.openpty()
        shown = b""
        with tempfile.TemporaryDirectory() as scratch:
            out = os.path.join(scratch, "out")
            with open(out, "wb") as stdout:
                trace = subprocess.Popen([TRACE, "--frames", str(frames), "--every", "0"],
                                         stdin=subprocess.DEVNULL, stdout=stdout, stderr=slave)
            os.close(slave)
            try:
                self.assertTrue(wait_for(lambda: processor_ticks(trace.pid) >= 20, timeout=60),
                                "never got to its frames")
                trace.send_signal(signal.SIGSTOP)
                time.sleep(1.5)
                trace.send_signal(signal.SIGCONT)
                while True:
                    try:
                        chunk = os.read(master, 4096)
                    except OSError:  # the terminal's other side has closed
                        break
                    if not chunk:
                        break
                    shown += chunk
                self.assertEqual(trace.wait(timeout=300), 0, shown)
            finally:
                os.close(master)
                if trace.poll() is None:
                    trace.kill()
                    trace.wait()
            with open(out, "rb") as f:
                rows = parse_lines(f.read())
        self.assertEqual([row[0] for row in rows], [frames])
        self.assertRegex(shown, rb"\rballs-trace: frame \d+ of %d, \d+ frames/s" % frames)
        self.assertTrue(shown.endswith(b"\r\x1b[K"), shown[-40:])

    def test_an_interrupt_clears_the_progress_line_and_leaves_no_file(self):
        # Ctrl+C typed into the terminal during a long run that also writes a screen.
        with tempfile.TemporaryDirectory() as scratch:
            out = os.path.join(scratch, "out")
            png = os.path.join(scratch, "screen.png")
            command = (f"{shlex.quote(TRACE)} --frames 100000000 --every 0 "
                       f"--screen {shlex.quote(png)} >{shlex.quote(out)}")
            terminal = subprocess.Popen(["script", "-qec", command, "/dev/null"],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            shown = b""
            deadline = time.monotonic() + 60
            try:
                while b"frames/s" not in shown and time.monotonic() < deadline:
                    ready, _, _ = select.select([terminal.stdout], [], [], 1)
                    if ready:
                        chunk = os.read(terminal.stdout.fileno(), 4096)
                        if not chunk:
                            break
                        shown += chunk
                self.assertIn(b"frames/s", shown)
                terminal.stdin.write(b"\x03")
                terminal.stdin.flush()
                rest, _ = terminal.communicate(timeout=20)
                shown += rest
            finally:
                if terminal.poll() is None:
                    terminal.kill()
                    terminal.wait()
            # script reports a death by a signal as 128 plus its number.
            self.assertEqual(terminal.returncode, 128 + signal.SIGINT, shown[-200:])
            # The terminal echoes the ^C itself, after it has sent the signal: before or after
            # what the program writes as it ends, whichever the scheduler lets first.
            tail = shown[shown.rindex(b"frames/s"):].replace(b"^C", b"", 1)
            self.assertTrue(tail.endswith(b"\r\x1b[K"), tail)
            self.assertEqual(sorted(os.listdir(scratch)), ["out"])


class Arguments(unittest.TestCase):
    def test_bad_arguments(self):
        cases = [
            (["--bogus"], "--bogus"),
            (["--bogus=3"], "--bogus=3"),
            (["-x"], "-x"),
            (["extra"], "extra"),
            (["--frames", "3", "extra"], "extra"),
            (["--frames"], "--frames"),
            (["-f"], "-f"),
            (["--frames", "abc"], "abc"),
            (["--frames=abc"], "abc"),
            (["-fabc"], "abc"),
            (["--frames", ""], "''"),
            (["--frames="], "''"),
            (["--frames", "12x"], "12x"),
            (["--frames", " 5"], "' 5'"),
            (["--frames", "+5"], "+5"),
            (["--frames", "-1"], "-1"),
            (["--frames", "100000001"], "out of range"),
            (["--frames", "99999999999999999999"], "out of range"),
            (["--frames", "1", "--frames", "2"], "twice"),
            (["-f", "1", "--frames=2"], "twice"),
            (["--every"], "--every"),
            (["-e", "x"], "'x'"),
            (["--every", "100000001"], "out of range"),
            (["--mode", "640x480"], "640x480"),
            (["--mode", "640X480X16"], "640X480X16"),
            (["--mode", "0x480x16"], "width"),
            (["--mode", "4097x480x16"], "width"),
            (["--mode", "640x0x16"], "height"),
            (["-m", "640x4097x16"], "height"),
            (["--mode", "640x480x1"], "colour"),
            (["--mode", "640x480x17"], "colour"),
            (["--mode", "640x480x16x"], "16x"),
            (["--mode", "x480x16"], "width"),
            (["--mode", "640x480x16", "-m", "640x480x16"], "twice"),
            (["--screen"], "--screen"),
            (["-s"], "-s"),
            (["--screen", ""], "--screen"),
            (["--screen", "-", "--every", "2"], "--every"),
            (["--help=1"], "--help"),
            (["--version=1"], "--version"),
            (["--fr"], "--frames needs a value"),
            (["-f", "5", "x", "--bogus"], "--bogus"),
        ]
        for args, mentioned in cases:
            with self.subTest(args=args):
                check_usage_error(self, run_trace(*args), "balls-trace", mentioned)

    def test_every_spelling_of_an_option_means_the_same(self):
        spellings = [
            [["--frames", "7", "--every", "3", "--mode", "320x200x4"],
             ["--frames=7", "--every=3", "--mode=320x200x4"],
             ["-f", "7", "-e", "3", "-m", "320x200x4"],
             ["-f7", "-e3", "-m320x200x4"],
             ["--fr", "7", "--ev=3", "--mo", "320x200x4"],
             ["-m", "320x200x4", "-e", "3", "-f", "7"]],
            [[], ["--frames", "1"], ["-f", "1", "-e", "1", "-m", "640x480x16"]],
        ]
        for group in spellings:
            outputs = []
            for args in group:
                with self.subTest(args=args):
                    result = run_trace(*args)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    outputs.append(result.stdout)
            self.assertEqual(len(set(outputs)), 1, group)
            self.assertGreater(len(parse_lines(outputs[0])), 1)

    def test_limits_are_accepted(self):
        for args in [["--frames", "0", "--every", "100000000"], ["--mode", "1x1x2"],
                     ["--mode", "4096x4096x16"], ["--mode", "0640x0480x016", "--frames", "00"]]:
            with self.subTest(args=args):
                result = run_trace(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                parse_lines(result.stdout)

    def test_help_and_version_go_to_standard_output(self):
        for args in [["--help"], ["-h"], ["--frames", "3", "--help"], ["--he"]]:
            with self.subTest(args=args):
                result = run_trace(*args)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")
                text = result.stdout.decode()
                self.assertTrue(text.startswith("Usage: balls-trace"), text)
                for short, long in [("-f", "--frames"), ("-e", "--every"), ("-m", "--mode"),
                                    ("-s", "--screen"), ("-h", "--help"), ("-V", "--version")]:
                    self.assertIn(f"{short}, {long}", text)
        # The version, then the same copyright and licence lines as the program's.
        balls = subprocess.run([BALLS, "--version"], capture_output=True, text=True, timeout=20,
                               stdin=subprocess.DEVNULL).stdout
        self.assertIn("License", balls)
        licence = balls.split("\n", 1)[1]
        for args in [["--version"], ["-V"], ["--mode", "1x1x2", "-V"]]:
            with self.subTest(args=args):
                result = run_trace(*args)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")
                self.assertEqual(result.stdout.decode(),
                                 f"balls-trace {build_version()}\n{licence}")


class Screen(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="balls-trace-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def screenshot(self, *args):
        path = os.path.join(self.dir, "screen.png")
        result = run_trace(*args, "--screen", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(os.listdir(self.dir), ["screen.png"])
        width, height, rows, form = read_png(path)
        return parse_lines(result.stdout), width, height, rows, form

    def assert_frame(self, rows, width, height, bottom_line_too=True):
        """The frame line one pixel inside the screen edge white, and outside it black. A
        ball's outline can reach the right and bottom edges, so only the top and left edges
        are checked."""
        self.assertEqual(set(rows[0]), {BLACK})
        self.assertEqual({row[0] for row in rows}, {BLACK})
        self.assertEqual(set(rows[1][1:width - 1]), {WHITE})
        self.assertEqual({row[1] for row in rows[1:height - 1]}, {WHITE})
        self.assertEqual({row[width - 2] for row in rows[1:height - 1]}, {WHITE})
        if bottom_line_too:
            self.assertEqual(set(rows[height - 2][1:width - 1]), {WHITE})

    def test_starting_scene(self):
        lines, width, height, rows, form = self.screenshot("--frames", 0)
        self.assertEqual((width, height), (640, 480))
        self.assertEqual(form, (4, 3, PALETTE))
        self.assertEqual(balls_of(lines[-1]), REFERENCE_SCENE)
        self.assert_frame(rows, width, height, bottom_line_too=False)
        # Ball 10 starts on the bottom line and reaches the bottom edge: there they show its
        # colour.
        self.assertEqual(set(rows[height - 2][1:width - 1]), {WHITE, PALETTE[4]})
        self.assertEqual(set(rows[height - 1]), {BLACK, PALETTE[4]})
        self.assertEqual({row[width - 1] for row in rows}, {BLACK})

        colours = {pixel for row in rows for pixel in row}
        self.assertEqual(colours, {BLACK, WHITE} | {PALETTE[c] for c in REFERENCE_COLOURS})
        # Each ball's outline passes through the points r to the left and right of its centre.
        # Ball 1's are not under any other ball.
        (x, y, _, _) = REFERENCE_SCENE[0]
        r = REFERENCE_RADII[0]
        self.assertEqual(rows[y][x + r], PALETTE[REFERENCE_COLOURS[0]])
        self.assertEqual(rows[y][x - r], PALETTE[REFERENCE_COLOURS[0]])
        self.assertEqual(rows[y][x], BLACK)

    def test_erase_gaps_stay_in_the_frame_line(self):
        lines, width, height, rows, _ = self.screenshot("--frames", 1)
        self.assertEqual(lines[-1][0], 1)
        self.assert_frame(rows, width, height, bottom_line_too=False)
        # Ball 10's first Hide erased where its outline crossed the bottom line, around x 404.
        gaps = [x for x in range(1, width - 1) if rows[height - 2][x] == BLACK]
        self.assertTrue(gaps)
        self.assertTrue(all(404 - 29 <= x <= 404 + 29 for x in gaps), gaps)
        self.assertNotIn(PALETTE[4], [rows[height - 2][x] for x in range(width)])
        # The balls are shown at the printed positions.
        for (x, y, _, _), r, c in zip(balls_of(lines[-1]), REFERENCE_RADII, REFERENCE_COLOURS):
            self.assertIn(PALETTE[c], {rows[y][x + r], rows[y][x - r]})

    def test_the_format_follows_the_modes_colours(self):
        # The smallest bit depth that holds the colours, and a palette of exactly those.
        for colours, depth in [(2, 1), (3, 2), (4, 2), (5, 4), (9, 4), (16, 4)]:
            with self.subTest(colours=colours):
                _, width, height, rows, form = self.screenshot(
                    "--mode", f"323x201x{colours}", "--frames", 0)
                self.assertEqual((width, height), (323, 201))
                palette = [BLACK, WHITE] if colours == 2 else PALETTE[:colours]
                self.assertEqual(form, (depth, 3, palette))
                # The frame line is in the last colour.
                self.assertEqual(set(rows[0]), {BLACK})
                self.assertGreater(rows[1].count(palette[-1]), width // 2)
                used = {pixel for row in rows for pixel in row}
                self.assertLessEqual(used, set(palette))
                self.assertGreater(len(used), 2 if colours > 2 else 1)

    def test_two_colour_screen_is_black_and_white(self):
        lines, width, height, rows, _ = self.screenshot("--mode", "320x200x2", "--frames", 0)
        self.assertEqual((width, height), (320, 200))
        self.assertEqual({pixel for row in rows for pixel in row}, {BLACK, WHITE})
        self.assert_frame(rows, width, height)
        # Every ball has the frame colour: the white pixels are more than the frame alone.
        white = sum(row.count(WHITE) for row in rows)
        self.assertGreater(white, 2 * (width - 2) + 2 * (height - 4))

    def test_drawing_changes_no_frame(self):
        # Without --screen nothing is drawn; the frames must be those of a run that draws.
        for mode in ["640x480x16", "100x100x16", "320x200x4"]:
            with self.subTest(mode=mode):
                drawn = run_trace("--mode", mode, "--frames", 30000, "--every", 7,
                                  "--screen", os.path.join(self.dir, "x.png"))
                plain = run_trace("--mode", mode, "--frames", 30000, "--every", 7)
                self.assertEqual(drawn.returncode, 0, drawn.stderr)
                self.assertEqual(plain.returncode, 0, plain.stderr)
                self.assertEqual(len(parse_lines(plain.stdout)), 30000 // 7 + 2)
                self.assertEqual(plain.stdout, drawn.stdout)

    def test_screen_to_standard_output(self):
        path = os.path.join(self.dir, "screen.png")
        to_file = run_trace("--frames", 5, "--screen", path)
        self.assertEqual(to_file.returncode, 0, to_file.stderr)
        to_stdout = run_trace("--frames", 5, "--screen", "-")
        self.assertEqual(to_stdout.returncode, 0, to_stdout.stderr)
        self.assertEqual(to_stdout.stderr, b"")
        # The picture alone: no frame line before or after it.
        with open(path, "rb") as f:
            self.assertEqual(to_stdout.stdout, f.read())
        self.assertTrue(to_stdout.stdout.startswith(b"\x89PNG\r\n\x1a\n"))
        self.assertEqual(os.listdir(self.dir), ["screen.png"])

    def test_no_picture_onto_a_terminal(self):
        # A run that would take minutes: the refusal comes before the first frame.
        command = f"{shlex.quote(TRACE)} --frames 100000000 --screen -"
        terminal = subprocess.run(["script", "-qec", command, "/dev/null"], capture_output=True,
                                  timeout=60, stdin=subprocess.DEVNULL)
        self.assertEqual(terminal.returncode, 1, terminal.stdout)
        self.assertEqual(terminal.stdout, b"balls-trace: cannot write the screen to -: "
                                          b"standard output is a terminal\r\n")

    def test_an_existing_file_is_replaced(self):
        path = os.path.join(self.dir, "screen.png")
        with open(path, "wb") as f:
            f.write(b"old contents " * 10000)
        _, width, height, _, _ = self.screenshot("--frames", 2, "--mode", "64x48x16")
        self.assertEqual((width, height), (64, 48))
        self.assertLess(os.path.getsize(path), 130000)

    def test_unwritable_screen_file_fails_before_the_first_frame(self):
        open(os.path.join(self.dir, "a file"), "w").close()
        for name, reason in [("missing/screen.png", "No such file or directory"),
                             ("a file/screen.png", "Not a directory"),
                             (".", "Is a directory")]:
            with self.subTest(name=name):
                path = os.path.join(self.dir, name)
                # A run that would take minutes: the failure comes first.
                result = run_trace("--frames", 100000000, "--screen", path, timeout=20)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                message = result.stderr.decode()
                self.assertEqual(message.count("\n"), 1, message)
                self.assertIn(path, message)
                self.assertIn(reason, message)
                self.assertEqual(sorted(os.listdir(self.dir)), ["a file"])


if __name__ == "__main__":
    main()
