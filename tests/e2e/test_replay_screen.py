"""The window against the headless replay: a screenshot taken during a pause shows exactly
the screen that `balls-trace --frames K --screen` writes for the frame K of that pause, pixel
for pixel once the window's whole-number scale is undone; and so it stays after the window is
resized, after it goes full screen (only what changed is sent between those) and after it was
hidden and shown again.

Which pause a screenshot falls in is told by the time since the run made log.txt, which it
does as soon as its window is open, right before its first pause: pause K (from 0) shows frame
K and begins K pauses after the first, later only by the work between pauses."""
import math
import os
import time

from harness import FRAME_SECONDS, main, wait_for, x_tool
from pictures import CANDIDATE_FRAMES, MODE_H, MODE_W
from replay_match import AgainstReplays
from window_run import Run


class ScreenMatchesReplay(AgainstReplays):
    def frames_at_pauses(self, run, origin, scale, count=3):
        """The screenshots of `count` pauses in a row, each taken about the middle of its
        pause, and the pauses each may have been taken in: each is the replay of the frame of
        its pause."""
        start = os.stat(run.scratch.file("log.txt")).st_mtime
        shots = []
        for _ in range(count):
            # The middle of the next pause, as near as it can be told from here.
            pause = math.ceil((time.time() - start) / FRAME_SECONDS - 0.4)
            time.sleep(max(0.0, start + (pause + 0.5) * FRAME_SECONDS - time.time()))
            shot = self.shown_frame(origin, scale)
            pauses = self.pauses_of(shot, start)
            self.assertIn(shot.frame, pauses,
                          f"frame {shot.frame} shown {shot.before - start:.3f} to "
                          f"{shot.after - start:.3f} s after the start")
            shots.append((shot, pauses))
        return shots

    def test_screenshot_during_a_pause_is_the_replay_of_its_frame(self):
        # The frames differ from each other, so a single match names the frame shown.
        self.assertGreater(len(set(self.replays.values())), len(CANDIDATE_FRAMES) // 2)
        with Run(self.x.display) as run:
            x, y, w, h = run.geometry()
            scale = min(w // MODE_W, h // MODE_H)
            origin = (x + (w - MODE_W * scale) // 2, y + (h - MODE_H * scale) // 2)
            run.wait_for_picture(origin, scale)
            shots = self.frames_at_pauses(run, origin, scale)

            # Resized to hold the mode once: centred, letterboxed.
            x_tool(self.x.display, "xdotool", "windowsize", "--sync", run.window, "1000",
                   "900")
            x, y, w, h = run.geometry()
            self.assertEqual((w, h), (1000, 900))
            origin = (x + (1000 - MODE_W) // 2, y + (900 - MODE_H) // 2)
            run.wait_for_picture(origin, 1)
            shots += self.frames_at_pauses(run, origin, 1)

            # Full screen: the whole screen, twice the mode.
            run.key("alt+Return")
            self.assertTrue(wait_for(lambda: run.geometry() == (0, 0, 1280, 1024), timeout=5))
            run.wait_for_picture((0, 32), 2)
            shots += self.frames_at_pauses(run, (0, 32), 2)
            run.key("space")
            run.finish()
        frames = [shot.frame for shot, _ in shots]
        self.assertEqual(frames, sorted(frames), "the frames shown run forwards")
        self.assertGreater(frames[-1], frames[0])
        # Taken in the middle of an early pause, a screenshot can only be of that pause: one of
        # the first pins its frame to one pause, unless the machine is too slow even for that.
        self.assertTrue(any(len(pauses) == 1 for _, pauses in shots[:3]),
                        [(shot.frame, list(pauses)) for shot, pauses in shots])

    def test_window_hidden_and_shown_again_shows_the_whole_picture(self):
        # As a minimise or a desktop switch does: the server keeps nothing of a window that
        # is not mapped, and the next refresh sends only what changed, so the window must
        # send all of it when it is shown (exposed) again, the frame lines included.
        with Run(self.x.display) as run:
            x, y, w, h = run.geometry()
            origin = (x + (w - 2 * MODE_W) // 2, y + (h - 2 * MODE_H) // 2)
            run.wait_for_picture(origin, 2)
            first = self.shown_frame(origin, 2).frame
            for _ in range(2):
                x_tool(self.x.display, "xdotool", "windowunmap", "--sync", run.window)
                time.sleep(FRAME_SECONDS)  # a refresh or two while nothing is shown
                x_tool(self.x.display, "xdotool", "windowmap", "--sync", run.window)
                shot = self.shown_frame(origin, 2, timeout=5)
            self.assertGreater(shot.frame, first)
            run.key("space")
            run.finish()


if __name__ == "__main__":
    main()
