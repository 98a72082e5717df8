"""The page in every engine Debian packages that can be driven headless, beside Chromium (the
other test_web*.py files): Firefox ESR over Marionette and WebKitGTK through WebKitWebDriver
under a private Xvfb (webdriver.py). In each: the first frames are the replay's, a key and a tap
end the run, Run again starts it afresh, a page cut short says so and Reload loads it again, a
picture shrunk into a small window keeps its frame's lines, and the page opened as a file
runs."""

import os

from harness import main
from web_page import FRAMES, SITE_DIR, ReplayTest, ShrinkCases
from webdriver import Firefox, WebKit


class EngineCases(ShrinkCases):
    def test_opened_as_a_file_it_runs(self):
        self.browser.navigate("file://" + os.path.join(SITE_DIR, "index.html"))
        self.wait_presents(2)

    def test_the_first_frames_are_the_replay_s(self):
        self.open()
        self.check_frames(FRAMES[:4])

    def test_a_key_and_a_tap_end_the_run_and_run_again_starts_it_afresh(self):
        self.open()
        self.wait_presents(2)
        self.browser.key("a")
        end = self.wait_end()
        self.assertEqual((end["status"], end["line"]), (0, "The program ended with exit status 0."))
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "again")
        self.click_again()
        self.browser.wait_for("balls.runs === 2")
        self.check_frames(FRAMES[:2])
        self.browser.tap(*self.centre("screen"))
        self.assertEqual(self.wait_end()["status"], 0)

    def test_a_page_cut_short_says_so_and_reload_loads_it_again(self):
        self.server.fail("index.html", "cut")
        self.open()
        self.assertEqual(self.wait_failure(), "The page arrived cut short: reload it to try again.")
        self.browser.click(*self.centre("reload"))
        self.wait_presents(2)
        self.assertIsNone(self.browser.evaluate("balls.failure"))


class FirefoxTest(EngineCases, ReplayTest):
    @classmethod
    def start_browser(cls):
        return Firefox(800, 600)


class WebKitTest(EngineCases, ReplayTest):
    @classmethod
    def start_browser(cls):
        return WebKit(800, 600)



if __name__ == "__main__":
    main()
