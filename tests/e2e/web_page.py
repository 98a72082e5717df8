"""What the tests of the web page share: the page's build folder, reading its canvas and the
stage, and a test case that loads the page in a browser and asks it how the run goes.

The build folder is BALLS_WEB_DIR (build-web beside the sources by default; `make web` writes
it, with the fault pages when configured with BALLS_WEB_FAULT_PAGES); the folder to publish
that it holds (site/, the page alone) is what most tests load."""
import base64
import io
import os
import tempfile
import unittest

from PIL import Image

from browser import Browser
from pictures import MODE_H, MODE_W, replay_screen
from web_server import StaticServer

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WEB_DIR = os.path.abspath(os.environ.get("BALLS_WEB_DIR", os.path.join(SOURCE_DIR, "build-web")))
SITE_DIR = os.path.join(WEB_DIR, "site")

# How much longer than FRAME_MS the pauses may be on average on a loaded machine: a bound that
# catches a pause taken twice or a frame that waits for something else, not a pace.
PAUSE_SLACK_MS = 150
# Frames compared with the replay: the start, a few steps, and the frames around the first
# collision (balls 3 and 5 meet in frame 12).
FRAMES = (0, 1, 5, 11, 12, 13)

# Chromium's modifier bits in Input.dispatchKeyEvent.
ALT, CTRL, META, SHIFT = 1, 2, 4, 8

# The canvas's pixels as RGBA, read in the same task as the count of presents, so that both
# belong to the same pause.
READ_CANVAS = """(() => {
  const s = balls.screen;
  if (s.presents !== %d) return null;
  const picture = s.picture(), c = picture.canvas;
  const data = picture.getImageData(0, 0, c.width, c.height).data;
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
    """One browser for all the tests; each test loads its page afresh. The folder to publish
    is served by `server`, the build folder (with the fault pages) by `build`. A subclass
    names another browser in start_browser()."""

    @classmethod
    def start_browser(cls):
        return Browser(800, 600)

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(os.path.join(SITE_DIR, "index.html")):
            raise RuntimeError(f"no web build in {WEB_DIR}: run make web first")
        cls.server = StaticServer(SITE_DIR)
        cls.build = StaticServer(WEB_DIR)
        try:
            cls.browser = cls.start_browser()
        except BaseException:
            cls.server.stop()
            cls.build.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.stop()
        cls.build.stop()

    def setUp(self):
        self.server.clear()
        self.browser.set_viewport(800, 600)

    def open(self, page="index.html"):
        """The page published (index.html), or one of the build folder's fault pages."""
        server = self.build if page.startswith("faults/") else self.server
        self.browser.navigate(server.url(page))

    def presents(self):
        return self.browser.evaluate("balls.screen ? balls.screen.presents : 0")

    def wait_presents(self, count, timeout=20):
        """Waits until the page has shown `count` pictures: the open, then one per pause. A page
        that is loading again (Reload) has no `balls` yet until its script runs."""
        self.browser.wait_for(f"window.balls && balls.screen && balls.screen.presents >= {count}",
                              timeout)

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
        """log.txt in the run's current folder: whether it exists, its size, and whether a
        descriptor still has it open."""
        return self.browser.evaluate("""(() => {
          const entry = balls.program.entry('log.txt');
          if (!entry) return {exists: false};
          return {exists: !entry.folder, size: entry.size, open: entry.open > 0};
        })()""")

    def shown(self, element):
        return self.browser.evaluate(f"document.getElementById('{element}').offsetParent !== null")

    def click_again(self):
        """A click on the Run again button, as the mouse gives it."""
        self.browser.click(*self.centre("again"))

    def centre(self, element):
        """The middle of an element, in CSS pixels."""
        return self.browser.evaluate(f"""(() => {{
          const r = document.getElementById('{element}').getBoundingClientRect();
          return [r.left + r.width / 2, r.top + r.height / 2];
        }})()""")

    def wait_failure(self, timeout=10):
        """The line the page shows when it could not start the program."""
        return self.browser.wait_for("balls.failure", timeout)

    def stable_screenshot(self, within=0):
        """A screenshot, the canvas it shows, taken within one pause, and the stage's left, top,
        width and height in device pixels. A browser whose screenshots take most of a pause
        may be let have `within` presents meanwhile: the canvas is then the last one's."""
        for _ in range(20):
            before = self.presents()
            png = self.browser.screenshot()
            after = self.presents()
            canvas = self.browser.evaluate(READ_CANVAS % (after if after - before <= within
                                                          else before))
            if canvas is not None:
                stage = self.browser.evaluate(STAGE_RECT)
                with Image.open(io.BytesIO(png)) as image:
                    return (image.convert("RGB"), rgb_of(base64.b64decode(canvas["rgba"])),
                            stage)
        self.fail("no screenshot within one pause")


class ReplayTest(PageTest):
    """Also holds the replay's screens of FRAMES."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        with tempfile.TemporaryDirectory(prefix="balls-web-") as scratch:
            cls.replays = {k: replay_screen(k, scratch) for k in FRAMES}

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


class ShrinkCases:
    """The picture in a page too small for it once, for a PageTest of any browser."""

    def test_picture_smaller_than_the_page_is_shrunk_whole_with_its_frame(self):
        # The stage is lower than the picture, narrower than it, and exactly its size with the
        # page's bar above.
        self.open()
        self.wait_presents(2)
        for width, height in [(600, 400), (400, 600), (640, 480)]:
            with self.subTest(width=width, height=height):
                self.browser.set_viewport(width, height)
                # A screenshot that shows either side of a present: the balls move a few pixels
                # and the frame stays.
                shot, canvas, (x, y, w, h) = self.stable_screenshot(within=1)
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
