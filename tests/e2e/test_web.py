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
import time
import unittest
import urllib.request

from PIL import Image

from browser import Browser, StaticServer
from harness import FAILURE_STATUS, FAILURE_TEXT, FRAME_MS, main
from pictures import MODE_H, MODE_W, replay_screen

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WEB_DIR = os.path.abspath(os.environ.get("BALLS_WEB_DIR", os.path.join(SOURCE_DIR, "build-web")))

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
  const c = s.context.canvas;
  const data = s.context.getImageData(0, 0, c.width, c.height).data;
  let text = '';
  for (let i = 0; i < data.length; i += 0x8000)
    text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
  return {width: c.width, height: c.height, rgba: btoa(text)};
})()"""


# The stage, where the picture is shown below the page's bar: left, top, width and height in
# device pixels.
STAGE_RECT = """(() => {
  const r = document.getElementById('stage').getBoundingClientRect();
  return [r.left, r.top, r.width, r.height].map(v => Math.round(v * devicePixelRatio));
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
          const FS = balls.module.FS;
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
        self.check_frames(FRAMES)
        # The frames compared are not all alike, so each match names its frame.
        self.assertEqual(len(set(self.replays.values())), len(FRAMES))

    def check_frames(self, frames):
        """The canvas during the pause of each frame is the replay's. A Shift pressed in each
        pause asks the program's key rule while the program sleeps: it leaves the frames
        alone."""
        for frame in frames:
            with self.subTest(run=self.browser.evaluate("balls.runs"), frame=frame):
                # The open's picture comes first: pause k is picture k + 2.
                self.wait_presents(frame + 2)
                rgba = self.canvas_at(frame + 2)
                self.assertTrue(all(a == 255 for a in rgba[3::4]), "transparent pixels")
                rgb = rgb_of(rgba)
                if rgb != self.replays[frame]:
                    differ = sum(rgb[i:i + 3] != self.replays[frame][i:i + 3]
                                 for i in range(0, len(rgb), 3))
                    self.fail(f"frame {frame}: {differ} pixels differ from the replay")
                self.browser.key("Shift", "ShiftLeft", 16, SHIFT)

    def test_the_page_runs_the_program_again_afresh(self):
        self.open()
        bar = self.browser.evaluate("document.querySelector('header').innerText")
        self.assertTrue(bar.startswith("balls"), bar)
        for words in ("Any key ends the run at the end of the frame", "Ctrl+Pause breaks it"):
            self.assertIn(words, bar)
        self.assertFalse(self.shown("again"))
        # Ended by a key, run again by the button; ended by R, run again by R.
        again = [self.click_again, lambda: self.browser.key("r", "KeyR", 82, text="r")]
        for run, restart in enumerate(again, start=1):
            with self.subTest(run=run):
                self.check_frames(FRAMES[:3])
                self.browser.key("r", "KeyR", 82, text="r")
                end = self.wait_end(timeout=10)
                self.assertEqual((end["status"], end["line"]),
                                 (0, "The program ended with exit status 0."))
                self.assertTrue(self.shown("again"))
                self.assertFalse(self.shown("keys"))
                self.assertEqual(self.log_file(), {"exists": True, "size": 0, "open": False})
                restart()
                self.browser.wait_for(f"balls.runs === {run + 1}")
                self.wait_presents(1)
                self.assertIsNone(self.browser.evaluate("balls.status"))
                self.assertTrue(self.shown("keys"))
                self.assertFalse(self.shown("again"))
                self.assertEqual(self.log_file(), {"exists": True, "size": 0, "open": True})
        # The scene is the first run's again, frame for frame.
        self.check_frames(FRAMES)

    def shown(self, element):
        return self.browser.evaluate(f"document.getElementById('{element}').offsetParent !== null")

    def click_again(self):
        """A click on the Run again button, as the mouse gives it."""
        x, y = self.browser.evaluate("""(() => {
          const r = document.getElementById('again').getBoundingClientRect();
          return [r.left + r.width / 2, r.top + r.height / 2];
        })()""")
        for kind in ("mousePressed", "mouseReleased"):
            self.browser.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                              clickCount=1)

    def test_no_pause_ends_early_on_the_page_clock(self):
        # How close to 580 ms the pauses come is the benchmark's to say (make bench-web); a
        # busy machine only makes them longer.
        self.open()
        self.wait_presents(12)
        # Each pause from its own start to its end: the times of the pictures are no measure,
        # since a picture shown late in one pause and early in the next makes them closer.
        pauses = [end - start for start, end in self.browser.evaluate("balls.screen.pauses")]
        self.assertGreaterEqual(len(pauses), 10)
        self.assertGreaterEqual(min(pauses), FRAME_MS, f"a pause ended early: {pauses}")
        mean = sum(pauses) / len(pauses)
        self.assertLess(mean, FRAME_MS + PAUSE_SLACK_MS, f"mean {mean:.2f} ms over {pauses}")

    def test_picture_is_scaled_by_whole_multiples_centred_on_black(self):
        # (viewport width, height, device pixel ratio) -> the scale of the picture in the stage,
        # the part of the page below its bar.
        cases = [
            ((800, 600, 1), 1),
            ((1024, 768, 1), 1),
            ((1400, 1000, 1), 2),
            ((1920, 1080, 1), 2),
            ((800, 600, 2), 2),
            ((1000, 700, 1.5), 2),
        ]
        self.open()
        self.wait_presents(2)
        for (width, height, ratio), scale in cases:
            with self.subTest(width=width, height=height, ratio=ratio):
                self.browser.set_viewport(width, height, ratio)
                shot, canvas, stage = self.stable_screenshot()
                self.assertEqual(shot.size, (round(width * ratio), round(height * ratio)))
                x, y, w, h = stage
                fits = [k for k in range(1, 5) if w >= MODE_W * k and h >= MODE_H * k]
                self.assertEqual(max(fits, default=0), scale, f"the stage is {w} x {h}")
                left = x + (w - MODE_W * scale) // 2
                top = y + (h - MODE_H * scale) // 2
                self.check_placement(shot, canvas, stage, scale, left, top)

    def test_picture_smaller_than_the_page_is_shrunk_whole_with_its_frame(self):
        # The stage is lower than the picture, narrower than it, and exactly its size with the
        # page's bar above.
        self.open()
        self.wait_presents(2)
        for width, height in [(600, 400), (400, 600), (640, 480)]:
            with self.subTest(width=width, height=height):
                self.browser.set_viewport(width, height)
                shot, canvas, (x, y, w, h) = self.stable_screenshot()
                stage = shot.crop((x, y, x + w, y + h))
                box = stage.getbbox()
                self.assertIsNotNone(box, "the stage is black")
                left, top, right, bottom = box
                # The frame line runs one pixel inside the picture's edge, so the lit box is the
                # picture within a pixel: as large as its shape allows, centred.
                shown_w, shown_h = right - left, bottom - top
                self.assertTrue(abs(shown_w - w) <= 2 or abs(shown_h - h) <= 2,
                                f"{shown_w} x {shown_h} lit in a stage of {w} x {h}")
                self.assertAlmostEqual(shown_w / shown_h, MODE_W / MODE_H, delta=0.02)
                self.assertLessEqual(abs(left - (w - right)), 2, f"not centred: {box}")
                self.assertLessEqual(abs(top - (h - bottom)), 2, f"not centred: {box}")
                # Each of the four frame lines shows along its length (a ball that touched it
                # leaves a gap where it was erased).
                lit = stage.crop(box).convert("L").point(lambda v: 255 if v > 16 else 0)
                sides = {"top": (0, 0, shown_w, 2), "bottom": (0, shown_h - 2, shown_w, shown_h),
                         "left": (0, 0, 2, shown_h), "right": (shown_w - 2, 0, shown_w, shown_h)}
                for side, area in sides.items():
                    strip = lit.crop(area)
                    along = strip.width if side in ("top", "bottom") else strip.height
                    covered = sum(1 for k in range(along) if any(
                        strip.getpixel((k, j) if side in ("top", "bottom") else (j, k))
                        for j in range(2)))
                    self.assertGreaterEqual(covered, 0.9 * along, f"the {side} frame line is cut")
                # And what shows is the picture, shrunk.
                expected = Image.frombytes("RGB", (MODE_W, MODE_H), canvas).resize(
                    (shown_w, shown_h), Image.BOX)
                diff = sum(abs(a - b) for a, b in zip(stage.crop(box).tobytes(),
                                                      expected.tobytes()))
                self.assertLess(diff / (shown_w * shown_h * 3), 4, "not the shrunk picture")

    def stable_screenshot(self):
        """A screenshot, the canvas it shows, taken within one pause, and the stage's left, top,
        width and height in device pixels."""
        for _ in range(20):
            before = self.presents()
            png = self.browser.screenshot()
            canvas = self.browser.evaluate(READ_CANVAS % before)
            if canvas is not None:
                stage = self.browser.evaluate(STAGE_RECT)
                with Image.open(io.BytesIO(png)) as image:
                    return (image.convert("RGB"), rgb_of(base64.b64decode(canvas["rgba"])),
                            stage)
        self.fail("no screenshot within one pause")

    def check_placement(self, shot, canvas, stage, scale, left, top):
        """Every device pixel of the stage: the canvas `scale` times at (left, top), black
        around it."""
        width = shot.size[0]
        pixels = shot.tobytes()
        stage_x, stage_y, stage_w, stage_h = stage
        for y in range(stage_y, stage_y + stage_h):
            row = pixels[(y * width + stage_x) * 3:(y * width + stage_x + stage_w) * 3]
            my = (y - top) // scale
            if not 0 <= my < MODE_H:
                if row.strip(b"\0"):
                    x = stage_x + (len(row) - len(row.lstrip(b"\0"))) // 3
                    self.fail(f"device pixel ({x}, {y}) is not black: "
                              f"{tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3])}")
                continue
            expected = bytearray()
            for x in range(stage_x, stage_x + stage_w):
                mx = (x - left) // scale
                if 0 <= mx < MODE_W:
                    expected += canvas[(my * MODE_W + mx) * 3:(my * MODE_W + mx) * 3 + 3]
                else:
                    expected += b"\0\0\0"
            if row != expected:
                k = next(k // 3 for k in range(0, len(row), 3)
                         if row[k:k + 3] != expected[k:k + 3])
                self.fail(f"device pixel ({stage_x + k}, {y}) is {tuple(row[k * 3:k * 3 + 3])}, "
                          f"expected {tuple(expected[k * 3:k * 3 + 3])}")


class KeysTest(PageTest):
    def test_modifiers_alone_do_not_end_the_run_and_a_key_does(self):
        self.open()
        self.wait_presents(2)
        for name, key, code, key_code, modifiers in NO_KEYSTROKE:
            with self.subTest(key=name):
                # The page asks the program's key rule while the program sleeps in a pause.
                self.assertTrue(self.browser.evaluate("balls.module.asleep()"))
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


class FilesTest(PageTest):
    def test_every_file_a_page_asks_for_is_there_its_icon_included(self):
        # The browser asks for an icon once for all pages: the first load, in a browser of its
        # own, shows it asks for the page's icon and not for /favicon.ico.
        pages = ["index.html", "faults/missing-driver/index.html",
                 "faults/damaged-driver/index.html"]
        self.browser.call("Network.enable")
        try:
            for k, page in enumerate(pages):
                with self.subTest(page=page):
                    if not os.path.exists(os.path.join(WEB_DIR, page)):
                        self.fail(f"{page} is missing: configure with -DBALLS_WEB_FAULT_PAGES=ON")
                    self.open(page)
                    self.browser.wait_for("balls.status !== null || balls.screen !== null")
                    icon = self.browser.evaluate(
                        "(document.querySelector('link[rel=icon]') || {}).href")
                    self.assertEqual(icon, self.server.url("icon.svg"))
                    answers = self.responses_until("icon.svg" if k == 0 else "balls.wasm")
                    wrong = {url: status for url, status in answers.items() if status != 200}
                    self.assertEqual(wrong, {})
                    self.assertNotIn(self.server.url("favicon.ico"), answers)
        finally:
            self.browser.call("Network.disable")
        with urllib.request.urlopen(self.server.url("icon.svg")) as answer:
            self.assertEqual(answer.headers.get_content_type(), "image/svg+xml")
            self.assertIn(b"<svg", answer.read())

    def responses_until(self, name, timeout=20):
        """URL -> HTTP status of every response of the page so far, once one for `name` has
        come."""
        deadline = time.monotonic() + timeout
        while True:
            answers = {e["params"]["response"]["url"]: e["params"]["response"]["status"]
                       for e in self.browser.events
                       if e.get("method") == "Network.responseReceived"}
            if any(url.rsplit("/", 1)[-1] == name for url in answers):
                return answers
            if time.monotonic() > deadline:
                self.fail(f"no {name} in {answers}")
            self.browser.evaluate("0")  # takes in the events that came meanwhile
            time.sleep(0.05)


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
            source="window.Module = {preRun: [run => run.FS.mkdir('/log.txt')]};")["identifier"]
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
