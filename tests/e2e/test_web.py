"""The web page in headless Chromium over the DevTools protocol, as web_page.py serves it.

The canvas during each pause is the replay's screen of its frame, in the first run and in the
runs started again; no pause ends early on the page's clock; the picture is placed by the
page's rule; the page asks for nothing but itself; the failures end the run with the program's
own lines and statuses."""
import os
import re
import time

from harness import FAILURE_STATUS, FAILURE_TEXT, FRAME_MS, main
from pictures import MODE_H, MODE_W
from web_page import (FRAMES, PAUSE_SLACK_MS, SITE_DIR, WEB_DIR, PageTest,
                      ReplayTest, ShrinkCases)


class ScreenTest(ShrinkCases, ReplayTest):
    def test_canvas_during_each_pause_is_the_replay_of_its_frame(self):
        self.open()
        self.check_frames(FRAMES)
        # The frames compared are not all alike, so each match names its frame.
        self.assertEqual(len(set(self.replays.values())), len(FRAMES))

    def test_the_page_runs_the_program_again_afresh(self):
        self.open()
        bar = self.browser.evaluate("document.querySelector('header').innerText")
        self.assertTrue(bar.startswith("balls"), bar)
        for words in ("A key or a click ends the run at the end of the frame",
                      "Ctrl+Pause breaks it", "Alt+Enter: full screen"):
            self.assertIn(words, bar)
        self.assertFalse(self.shown("again"))
        # For screen readers: the picture is an image with a name, the bar's status and the
        # console line are live regions.
        self.assertEqual(self.browser.evaluate(
            "(c => [c.getAttribute('role'), c.getAttribute('aria-label')])(balls.screen.canvas)"),
            ["img", "Ten coloured ball outlines moving inside a white frame"])
        self.assertEqual(self.browser.evaluate(
            "[document.getElementById('status').getAttribute('role'), "
            "document.getElementById('console').getAttribute('aria-live')]"), ["status", "polite"])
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
            # High density, where two multiples fill most of the stage.
            ((1440, 900, 2), 3),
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


class FilesTest(PageTest):
    def test_each_page_asks_for_nothing_but_itself(self):
        pages = [("index.html", self.server, SITE_DIR),
                 ("faults/missing-driver/index.html", self.build, WEB_DIR),
                 ("faults/damaged-driver/index.html", self.build, WEB_DIR)]
        self.browser.call("Network.enable")
        try:
            for page, server, root in pages:
                with self.subTest(page=page):
                    if not os.path.exists(os.path.join(root, page)):
                        self.fail(f"{page} is missing: configure with -DBALLS_WEB_FAULT_PAGES=ON")
                    server.clear()
                    self.open(page)
                    self.browser.wait_for("balls.status !== null || balls.screen !== null")
                    # Long enough for the icon, which the browser asks for after the load.
                    time.sleep(0.5)
                    self.browser.evaluate("0")  # takes in the events that came meanwhile
                    asked = [e["params"]["request"]["url"] for e in self.browser.events
                             if e.get("method") == "Network.requestWillBeSent"]
                    self.assertEqual([url for url in asked if not url.startswith("data:")],
                                     [server.url(page)])
                    self.assertEqual(server.requests, [os.path.basename(page)])
                    self.assertTrue(self.browser.evaluate(
                        "document.querySelector('link[rel=icon]').href"
                        ".startsWith('data:image/svg+xml;base64,')"))
        finally:
            self.browser.call("Network.disable")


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
                # The design's line in its own language.
                self.assertEqual(self.browser.evaluate(
                    "[...document.querySelectorAll('#console [lang=ru]')].map(e => e.textContent)"),
                    [FAILURE_TEXT.rstrip(":")])
                self.assertEqual(end["line"],
                                 f"The program ended with exit status {FAILURE_STATUS}.")
                self.assertEqual(self.log_file(), {"exists": False})

    def test_log_file_that_cannot_be_created_stops_with_the_report(self):
        # A directory named log.txt in the page's current folder, made before main runs.
        script = self.browser.call(
            "Page.addScriptToEvaluateOnNewDocument",
            source="window.balls = {beforeMain: [program => program.putFolder('log.txt')]};"
        )["identifier"]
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
