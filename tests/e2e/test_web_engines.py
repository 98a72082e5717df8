"""The page in every engine Debian packages that can be driven headless, beside Chromium (the
other test_web*.py files): Firefox ESR over Marionette and WebKitGTK through WebKitWebDriver
under a private Xvfb (webdriver.py). In each: the first frames are the replay's, a key and a tap
end the run, Run again starts it afresh, a failed fetch is mended by Run again, a picture shrunk
into a small window keeps its frame's lines, and the page opened as a file runs where the engine
lets it fetch the files beside it and says how to serve it where not."""

import os

from harness import main
from web_page import FRAMES, SITE_DIR, ReplayTest, ShrinkCases
from webdriver import Firefox, WebKit


class EngineCases(ShrinkCases):
    # Whether the engine lets a page opened as a file fetch the files beside it.
    fetches_from_files = False

    def test_opened_as_a_file_it_runs_or_says_how_to_serve_it(self):
        self.browser.navigate("file://" + os.path.join(SITE_DIR, "index.html"))
        if self.fetches_from_files:
            self.wait_presents(2)
        else:
            self.assertTrue(self.wait_failure().startswith("Opened as a file"))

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

    def test_run_again_fetches_again_a_file_that_failed(self):
        # Failed until mended: a browser may ask again for a file whose preload failed.
        name = self.site_name(".wasm")
        self.server.fail(name, *[503] * 10)
        self.open()
        self.assertEqual(self.wait_failure(), f"{name}: the server answered 503 "
                                              "Service Unavailable.")
        self.server.heal()
        self.click_again()
        self.check_frames(FRAMES[:1])


class FirefoxTest(EngineCases, ReplayTest):
    fetches_from_files = True

    @classmethod
    def start_browser(cls):
        return Firefox(800, 600)


class WebKitTest(EngineCases, ReplayTest):
    @classmethod
    def start_browser(cls):
        return WebKit(800, 600)



if __name__ == "__main__":
    main()
