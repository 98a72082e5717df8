"""The web page in a real browser: headless Chromium over the DevTools protocol, the page served
from the web build folder (BALLS_WEB_DIR, build-web beside the sources by default; `make web`
writes it, with the fault pages when configured with BALLS_WEB_FAULT_PAGES).

The canvas during each pause is the replay's screen of its frame, no pause ends early on the
page's clock, the keys follow the window's rules, and the failures end the run with the
program's own lines and statuses."""
import base64
import io
import os
import re
import subprocess
import tempfile
import unittest

from PIL import Image

from browser import Browser, StaticServer
from harness import FAILURE_STATUS, FAILURE_TEXT, main
from pictures import MODE_H, MODE_W, replay_screen

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WEB_DIR = os.path.abspath(os.environ.get("BALLS_WEB_DIR", os.path.join(SOURCE_DIR, "build-web")))

FRAME_MS = 580
# How much longer than FRAME_MS the pauses may be on average on a loaded machine: a bound that
# catches a pause taken twice or a frame that waits for something else, not a pace.
PAUSE_SLACK_MS = 150
# Frames compared with the replay: the start, a few steps, and the frames around the first
# collision (balls 3 and 5 meet in frame 12).
FRAMES = (0, 1, 5, 11, 12, 13)

# Chromium's modifier bits in Input.dispatchKeyEvent.
ALT, CTRL, META, SHIFT = 1, 2, 4, 8

# (name, key, code, windowsVirtualKeyCode, modifiers): keys pressed alone that put nothing in
# the keyboard buffer.
NO_KEYSTROKE = [
    ("left Shift", "Shift", "ShiftLeft", 16, SHIFT),
    ("right Shift", "Shift", "ShiftRight", 16, SHIFT),
    ("left Ctrl", "Control", "ControlLeft", 17, CTRL),
    ("right Ctrl", "Control", "ControlRight", 17, CTRL),
    ("left Alt", "Alt", "AltLeft", 18, ALT),
    ("AltGr", "AltGraph", "AltRight", 225, 0),
    ("left Super", "Meta", "MetaLeft", 91, META),
    ("right Super", "Meta", "MetaRight", 92, META),
    ("Caps Lock", "CapsLock", "CapsLock", 20, 0),
    ("Num Lock", "NumLock", "NumLock", 144, 0),
    ("Scroll Lock", "ScrollLock", "ScrollLock", 145, 0),
    ("Alt+Enter", "Enter", "Enter", 13, ALT),
]

# The canvas's pixels as RGBA, read in the same task as the count of presents, so that both
# belong to the same pause.
READ_CANVAS = """(() => {
  const s = balls.screen;
  if (s.presents !== %d) return null;
  const c = document.getElementById('screen');
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let text = '';
  for (let i = 0; i < data.length; i += 0x8000)
    text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
  return {width: c.width, height: c.height, rgba: btoa(text)};
})()"""


def rgb_of(rgba):
    rgb = bytearray(len(rgba) // 4 * 3)
    for channel in range(3):
        rgb[channel::3] = rgba[channel::4]
    return bytes(rgb)


class PageTest(unittest.TestCase):
    """One browser for all the tests; each test loads its page afresh."""

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(os.path.join(WEB_DIR, "balls.wasm")):
            raise RuntimeError(f"no web build in {WEB_DIR}: run make web first")
        cls.server = StaticServer(WEB_DIR)
        cls.browser = Browser(800, 600)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.stop()

    def setUp(self):
        self.browser.set_viewport(800, 600)

    def open(self, page="index.html"):
        self.browser.navigate(self.server.url(page))

    def presents(self):
        return self.browser.evaluate("balls.screen ? balls.screen.presents : 0")

    def wait_presents(self, count, timeout=20):
        """Waits until the page has shown `count` pictures: the open, then one per pause."""
        self.browser.wait_for(f"balls.screen && balls.screen.presents >= {count}", timeout)

    def canvas_at(self, presents):
        """The canvas as RGBA bytes while exactly `presents` pictures have been shown."""
        value = self.browser.evaluate(READ_CANVAS % presents)
        self.assertIsNotNone(value, f"the page went past its picture {presents}")
        self.assertEqual((value["width"], value["height"]), (MODE_W, MODE_H))
        return base64.b64decode(value["rgba"])

    def wait_end(self, timeout=5):
        return self.browser.wait_for("balls.status !== null && {status: balls.status, "
                                     "console: balls.console, "
                                     "line: document.getElementById('status').textContent}",
                                     timeout)

    def log_file(self):
        """log.txt in the page's current folder: whether it exists, its size, and whether a
        descriptor still has it open."""
        return self.browser.evaluate("""(() => {
          const found = FS.analyzePath('/log.txt');
          if (!found.exists) return {exists: false};
          const open = FS.streams.some(s => s && s.node === found.object);
          return {exists: true, size: FS.stat('/log.txt').size, open: open};
        })()""")


class ScreenTest(PageTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        with tempfile.TemporaryDirectory(prefix="balls-web-") as scratch:
            cls.replays = {k: replay_screen(k, scratch) for k in FRAMES}

    def test_canvas_during_each_pause_is_the_replay_of_its_frame(self):
        self.open()
        for frame in FRAMES:
            with self.subTest(frame=frame):
                # The open's picture comes first: pause k is picture k + 2.
                self.wait_presents(frame + 2)
                rgba = self.canvas_at(frame + 2)
                self.assertTrue(all(a == 255 for a in rgba[3::4]), "transparent pixels")
                rgb = rgb_of(rgba)
                if rgb != self.replays[frame]:
                    differ = sum(rgb[i:i + 3] != self.replays[frame][i:i + 3]
                                 for i in range(0, len(rgb), 3))
                    self.fail(f"frame {frame}: {differ} pixels differ from the replay")
        # The frames compared are not all alike, so each match names its frame.
        self.assertEqual(len(set(self.replays.values())), len(FRAMES))

    def test_no_pause_ends_early_on_the_page_clock(self):
        # How close to 580 ms the pauses come is the benchmark's to say (make bench-web); a
        # busy machine only makes them longer.
        self.open()
        self.wait_presents(12)
        times = self.browser.evaluate("balls.screen.presentTimes")
        pauses = [b - a for a, b in zip(times[1:], times[2:])]
        self.assertGreaterEqual(len(pauses), 10)
        self.assertGreaterEqual(min(pauses), FRAME_MS, f"a pause ended early: {pauses}")
        mean = sum(pauses) / len(pauses)
        self.assertLess(mean, FRAME_MS + PAUSE_SLACK_MS, f"mean {mean:.2f} ms over {pauses}")

    def test_picture_is_scaled_by_whole_multiples_centred_on_black(self):
        # (viewport width, height, device pixel ratio) -> scale and the picture's top left
        # corner in device pixels.
        cases = [
            ((800, 600, 1), 1, (80, 60)),
            ((1400, 1000, 1), 2, (60, 20)),
            ((700, 500, 2), 2, (60, 20)),
            ((1000, 700, 1.5), 2, (110, 45)),
            ((600, 400, 1), 1, (-20, -40)),
        ]
        self.open()
        self.wait_presents(2)
        for (width, height, ratio), scale, (left, top) in cases:
            with self.subTest(width=width, height=height, ratio=ratio):
                self.browser.set_viewport(width, height, ratio)
                shot, canvas = self.stable_screenshot()
                self.assertEqual(shot.size, (round(width * ratio), round(height * ratio)))
                self.check_placement(shot, canvas, scale, left, top)

    def stable_screenshot(self):
        """A screenshot and the canvas it shows, taken within one pause."""
        for _ in range(20):
            before = self.presents()
            png = self.browser.screenshot()
            canvas = self.browser.evaluate(READ_CANVAS % before)
            if canvas is not None:
                with Image.open(io.BytesIO(png)) as image:
                    return image.convert("RGB"), rgb_of(base64.b64decode(canvas["rgba"]))
        self.fail("no screenshot within one pause")

    def check_placement(self, shot, canvas, scale, left, top):
        width, height = shot.size
        pixels = shot.tobytes()
        for y in range(height):
            row = pixels[y * width * 3:(y + 1) * width * 3]
            my = (y - top) // scale
            if not 0 <= my < MODE_H:
                if row.strip(b"\0"):
                    x = (len(row) - len(row.lstrip(b"\0"))) // 3
                    self.fail(f"device pixel ({x}, {y}) is not black: "
                              f"{tuple(row[x * 3:x * 3 + 3])}")
                continue
            expected = bytearray()
            for x in range(width):
                mx = (x - left) // scale
                if 0 <= mx < MODE_W:
                    expected += canvas[(my * MODE_W + mx) * 3:(my * MODE_W + mx) * 3 + 3]
                else:
                    expected += b"\0\0\0"
            if row != expected:
                x = next(k // 3 for k in range(0, len(row), 3)
                         if row[k:k + 3] != expected[k:k + 3])
                self.fail(f"device pixel ({x}, {y}) is {tuple(row[x * 3:x * 3 + 3])}, "
                          f"expected {tuple(expected[x * 3:x * 3 + 3])}")


class KeysTest(PageTest):
    def test_modifiers_alone_do_not_end_the_run_and_a_key_does(self):
        self.open()
        self.wait_presents(2)
        for name, key, code, key_code, modifiers in NO_KEYSTROKE:
            with self.subTest(key=name):
                self.browser.key(key, code, key_code, modifiers)
                self.assertFalse(self.browser.evaluate("balls.keys.waiting"))
        # A whole frame ends after the keys, and the run goes on.
        shown = self.presents()
        self.wait_presents(shown + 2)
        self.assertIsNone(self.browser.evaluate("balls.status"))

        self.browser.key("a", "KeyA", 65, text="a")
        shown = self.presents()
        end = self.wait_end(timeout=3)
        self.assertEqual(end["status"], 0)
        self.assertEqual(end["console"], "")
        self.assertEqual(end["line"], "The program ended with exit status 0.")
        # The frame in progress ended and the screen showed it once more, at the close.
        self.assertEqual(self.presents(), shown + 1)
        self.assertEqual(self.log_file(), {"exists": True, "size": 0, "open": False})

    def test_ctrl_pause_is_the_break(self):
        self.open()
        self.wait_presents(2)
        self.browser.call("Input.dispatchKeyEvent", type="rawKeyDown", key="Control",
                          code="ControlLeft", windowsVirtualKeyCode=17, modifiers=CTRL)
        self.browser.key("Pause", "Pause", 19, CTRL)
        end = self.wait_end(timeout=3)
        self.assertEqual(end["console"], "^C\n")
        self.assertEqual(end["status"], 255)
        self.assertEqual(self.log_file(), {"exists": True, "size": 0, "open": False})


class FailureTest(PageTest):
    def test_driver_file_faults_show_the_failure_line_and_status_1(self):
        cases = [
            ("faults/missing-driver/index.html", "Device driver file not found (EGAVGA.DRV)"),
            ("faults/damaged-driver/index.html", "Invalid device driver file (EGAVGA.DRV)"),
        ]
        for page, reason in cases:
            with self.subTest(page=page):
                if not os.path.exists(os.path.join(WEB_DIR, page)):
                    self.fail(f"{page} is missing: configure with -DBALLS_WEB_FAULT_PAGES=ON")
                self.open(page)
                end = self.wait_end()
                self.assertEqual(end["console"], f"{FAILURE_TEXT}{reason}\n")
                self.assertEqual(end["status"], FAILURE_STATUS)
                self.assertEqual(end["line"],
                                 f"The program ended with exit status {FAILURE_STATUS}.")
                self.assertEqual(self.log_file(), {"exists": False})

    def test_log_file_that_cannot_be_created_stops_with_the_report(self):
        # A directory named log.txt in the page's current folder, made before main runs.
        script = self.browser.call(
            "Page.addScriptToEvaluateOnNewDocument",
            source="window.Module = {preRun: [() => FS.mkdir('/log.txt')]};")["identifier"]
        try:
            self.open()
            end = self.wait_end()
        finally:
            self.browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=script)
        self.assertEqual(end["status"], 5)
        report = re.fullmatch(r"Runtime error 005 at ([0-9A-F]{4}):([0-9A-F]{4})\.\n",
                              end["console"])
        self.assertIsNotNone(report, end["console"])
        # The screen opened before log.txt, and no frame was drawn.
        self.assertEqual(self.presents(), 1)
        # The location is the offset in balls.wasm of the call to the stop itself.
        location = int(report[1] + report[2], 16)
        with open(os.path.join(WEB_DIR, "balls.wasm"), "rb") as f:
            wasm = f.read()
        self.assertEqual(wasm[location], 0x10, "no call instruction at the location")
        index, shift, k = 0, 0, location + 1
        while True:
            byte = wasm[k]
            index |= (byte & 0x7F) << shift
            shift += 7
            k += 1
            if byte < 0x80:
                break
        with open(os.path.join(WEB_DIR, "balls.js.symbols")) as f:
            names = dict(line.rstrip("\n").split(":", 1) for line in f if ":" in line)
        self.assertTrue(names.get(str(index), "").startswith("RunError"),
                        f"the call at the location goes to {names.get(str(index))}")


if __name__ == "__main__":
    main()
