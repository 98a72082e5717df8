"""The window against the headless replay: a screenshot taken during a pause shows exactly
the screen that `balls-trace --frames K --screen` writes for the frame K it is at, pixel for
pixel once the window's whole-number scale is undone; and so it stays after the window is
resized and after it goes full screen (only what changed is sent between those)."""
import tempfile
import time
import unittest

from harness import FRAME_SECONDS, Xvfb, main, wait_for, x_tool
from pictures import CANDIDATE_FRAMES, MODE_H, MODE_W, frames_shown, no_match_message, replay_screen
from test_window import Run

ATTEMPTS = 5  # a screenshot can straddle the refresh at the start of a pause


class AgainstReplays(unittest.TestCase):
    """The tests of a class share a private X server and the replay's screens of the frames
    that the first seconds of a run show, to name the frame a window shows."""

    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb("1280x1024x24")
        cls.scratch = tempfile.TemporaryDirectory(prefix="balls-replay-")
        cls.replays = {k: replay_screen(k, cls.scratch.name) for k in CANDIDATE_FRAMES}

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()
        cls.scratch.cleanup()

    def shown_frame(self, origin, scale):
        """The frame whose replay the window shows at `origin`, `scale` times; fails when
        none does."""
        matched, picture = frames_shown(self.x.display, origin, scale, self.replays, ATTEMPTS)
        self.assertIsNotNone(picture, "the picture never showed whole at its place")
        if not matched:
            self.fail(no_match_message(picture, self.replays))
        self.assertEqual(len(matched), 1, f"frames matching: {matched}")
        return matched[0]


class ScreenMatchesReplay(AgainstReplays):
    def frames_at_pauses(self, origin, scale, count=3):
        """The frames shown at `count` pauses in a row: each the replay of its frame."""
        frames = []
        for _ in range(count):
            frames.append(self.shown_frame(origin, scale))
            time.sleep(FRAME_SECONDS)
        return frames

    def test_screenshot_during_a_pause_is_the_replay_of_its_frame(self):
        # The frames differ from each other, so a single match names the frame shown.
        self.assertGreater(len(set(self.replays.values())), len(CANDIDATE_FRAMES) // 2)
        with Run(self.x.display) as run:
            x, y, w, h = run.geometry()
            scale = min(w // MODE_W, h // MODE_H)
            origin = (x + (w - MODE_W * scale) // 2, y + (h - MODE_H * scale) // 2)
            run.wait_for_picture(origin, scale)
            frames = self.frames_at_pauses(origin, scale)

            # Resized to hold the mode once: centred, letterboxed.
            x_tool(self.x.display, "xdotool", "windowsize", "--sync", run.window, "1000",
                   "900")
            x, y, w, h = run.geometry()
            self.assertEqual((w, h), (1000, 900))
            origin = (x + (1000 - MODE_W) // 2, y + (900 - MODE_H) // 2)
            run.wait_for_picture(origin, 1)
            frames += self.frames_at_pauses(origin, 1)

            # Full screen: the whole screen, twice the mode.
            run.key("alt+Return")
            self.assertTrue(wait_for(lambda: run.geometry() == (0, 0, 1280, 1024), timeout=5))
            run.wait_for_picture((0, 32), 2)
            frames += self.frames_at_pauses((0, 32), 2)
            run.key("space")
            run.finish()
        self.assertEqual(frames, sorted(frames), "the frames shown run forwards")
        self.assertGreater(frames[-1], frames[0])


if __name__ == "__main__":
    main()
