"""The program's own Wayland client on real compositors (wayland_rig.py): headless sway with
its output at scales 1, 1.25, 1.5 and 2, and weston (on its X11 backend, inside a private Xvfb),
which wants the client to draw the window's frame.

A screenshot during a pause is the replay of its frame at the largest whole multiple that fits,
with no wider border than the fit needs; a tile shows the whole picture; every key but the
modifiers and locks ends the run, through keyboards with real layouts; full screen is Alt+Enter;
the frame's close button and the compositor's close request end the run with status 0. The
compositor's death at any moment ends the run with status 1 and one line that says why, never
by a signal and never after a spin.

BALLS_KEYMAP_RUNS sets how many runs get a key right after the keymap (20 unless told; 200
take about two minutes). BALLS_DEBUG_SHOTS names a PNG file that gets the last screenshot of a
wait for the picture that failed (wayland_checks.py).
"""
import os
import signal
import tempfile
import time

from harness import FRAME_SECONDS, failure_line, main, wait_for
from pictures import BLACK, MODE_H, MODE_W, PALETTE
from wayland_checks import OneOutput, OneSway, WaylandTest, last_buffer_scale, protocol_log
from wayland_rig import (APP_ID, BACKGROUND, TITLE, Sway, WaylandRun, Weston, find_picture,
                         fit)

GONE_LINE = b"balls: the Wayland display wayland-1 is gone\n"
NOT_DETECTED = failure_line("Graphics hardware not detected")
GL_LIBRARIES = ("libGL.so", "libEGL.so", "libGLX", "libGLESv2", "swrast_dri", "libLLVM")
KEYMAP_RUNS = int(os.environ.get("BALLS_KEYMAP_RUNS", "20"))
# libdecor's frame (its cairo plugin): the close button's background under the pointer.
CLOSE_HOVER = (0xFB, 0x65, 0x42)


class OnSway(WaylandTest):
    """Floating windows on outputs of several sizes and scales."""

    def test_the_window_is_the_largest_whole_multiple_in_device_pixels(self):
        outputs = [((1024, 768), 1), ((2048, 1536), 2), ((1920, 1080), 1),
                   ((1920, 1080), 1.25), ((1920, 1080), 1.5), ((1920, 1080), 2)]
        for mode, scale in outputs:
            with self.subTest(mode=mode, scale=scale), Sway(mode, scale) as sway, \
                    WaylandRun(sway) as run:
                window = run.shown
                times = fit(*mode)
                # Sized in device pixels: the picture with at most a pixel to spare.
                self.assertLessEqual(0, window[2] - MODE_W * times, window)
                self.assertLessEqual(window[2] - MODE_W * times, 1, window)
                self.assertLessEqual(0, window[3] - MODE_H * times, window)
                self.assertLessEqual(window[3] - MODE_H * times, 1, window)
                self.assert_fills(window, self.shown_picture(sway, window))

    def test_the_window_follows_a_change_of_scale(self):
        with Sway((1920, 1080), 1) as sway, WaylandRun(sway) as run:
            for scale in (2, 1.5, 1.25, 1):
                sway.set_scale(scale)
                # Still the picture twice, in device pixels, at most a pixel to spare.
                window = wait_for(lambda: (w := sway.window_shown(run)) and
                                  w[2] - 2 * MODE_W in (0, 1) and w, timeout=5)
                self.assertTrue(window, f"at scale {scale}: {sway.window_shown(run)}")
                self.assert_fills(window, self.shown_picture(sway, window))

    def test_a_move_between_outputs_of_scales_1_and_2_keeps_the_size_in_device_pixels(self):
        """sway repeats the size last committed after the window enters the other output:
        an echo, not a size it imposes. Over both outputs, the window draws at the larger
        scale."""
        with Sway((1920, 1080), 1, more=[((1920, 1080), 2)]) as sway, \
                protocol_log() as log, \
                WaylandRun(sway, log=log, WAYLAND_DEBUG="client") as run:
            for output, scale in ((1, 2), (0, 1), (1, 2)):
                sway.msg(f"[pid={run.proc.pid}]", "move", "container", "to", "output",
                         f"HEADLESS-{output + 1}")
                # sway places it by its old size: into view for the screenshot.
                time.sleep(0.5)
                sway.msg(f"[pid={run.proc.pid}]", "move", "position", "center")
                shot = OneOutput(sway, output)
                placed = wait_for(lambda: (p := find_picture(shot.screenshot())) and p[2] == 2,
                                  timeout=10, interval=0.1)
                self.assertTrue(placed, f"on output {output}: {find_picture(shot.screenshot())}")
                self.assertEqual(self.shown_picture(shot)[2], 2)
            # Across the edge: 200 units on the output at 1, the rest on the one at 2.
            sway.msg(f"[pid={run.proc.pid}]", "move", "absolute", "position", "1720", "100")
            self.assertTrue(wait_for(lambda: last_buffer_scale(log) == 2, timeout=5))
            self.assertTrue(run.still_running_after(FRAME_SECONDS))
            self.assertEqual(last_buffer_scale(log), 2)

    def test_a_window_sway_tells_to_draw_its_own_frame_gets_libdecors(self):
        """The window asks sway to frame it; told to frame itself (a rule that the window's
        border is its own), it shows libdecor's title bar above the picture."""
        rule = f'for_window [app_id="{APP_ID}"] border csd'
        with Sway((1024, 768), 1, rules=[rule]) as sway, WaylandRun(sway) as run:
            framed = wait_for(lambda: (w := sway.window_shown(run)) and w[3] > MODE_H and w,
                              timeout=10)
            self.assertTrue(framed, f"no frame around the window: {sway.window_shown(run)}")
            x, y, times = self.shown_picture(sway, framed)
            self.assertEqual(times, 1)
            self.assertEqual(framed[3] - MODE_H, y - framed[1], "the frame is not above")
            shot = sway.screenshot()
            bar = {shot.pixel(px, y - 4) for px in range(x + 4, x + 200)}
            self.assertEqual(len(bar), 1, bar)
            self.assertNotIn(bar.pop(), PALETTE)
            self.assertTrue([lib for lib in run.mapped_libraries() if "libdecor-cairo" in lib])
            self.assertTrue(run.still_running_after(0.1))

    def test_a_narrow_tile_shows_the_whole_picture_once(self):
        with Sway((1920, 1080), 2, tiled=True) as sway, WaylandRun(sway) as left, \
                WaylandRun(sway) as right:
            # Two tiles side by side: 480 x 540 units each, 960 x 1080 device pixels.
            tiles = wait_for(lambda: (w := sway.windows()) and len(w) == 2 and all(
                sway.window_rect(n)[2] < 1000 for n in w) and w, timeout=10)
            self.assertTrue(tiles, "the windows were not tiled side by side")
            for node in tiles:
                area = sway.window_rect(node)
                self.assert_fills(area, self.shown_picture(sway, area))
            self.assertTrue(left.still_running_after(0.1) and right.still_running_after(0.1))


class OnSwayAtScale2(OneSway):
    """One floating window on a 1920 x 1080 output at scale 2, for the keys and the window."""
    OUTPUT = ((1920, 1080), 2)

    def test_the_window_is_the_desktop_entrys_without_a_gl_stack(self):
        with WaylandRun(self.sway) as run:
            node = self.sway.windows(run.proc.pid)[0]
            self.assertEqual((node["app_id"], node["name"]), (APP_ID, TITLE))
            loaded = [lib for lib in run.mapped_libraries()
                      if any(gl in os.path.basename(lib) for gl in GL_LIBRARIES)]
            self.assertEqual(loaded, [])
            # Server-side decorations: no client-side frame library either.
            self.assertFalse([lib for lib in run.mapped_libraries() if "libdecor-cairo" in lib])

    def test_a_key_ends_the_run_with_status_0(self):
        with WaylandRun(self.sway) as run:
            time.sleep(FRAME_SECONDS)
            self.sway.key("space")
            self.assert_ended(run, 0)

    def test_close_request_ends_the_run_with_status_0(self):
        with WaylandRun(self.sway) as run:
            self.sway.msg(f'[app_id="{APP_ID}"]', "kill")
            self.assert_ended(run, 0)

    def test_every_key_of_real_layouts_ends_the_run(self):
        keys = [("de", "dead_circumflex"), ("de", "dead_acute"), ("fr", "dead_circumflex"),
                ("fr", "dead_diaeresis"), ("us", "#144"), ("us", "#101"), ("de", "#144"),
                ("fr", "ampersand")]
        for layout, key in keys:
            with self.subTest(layout=layout, key=key), WaylandRun(self.sway) as run:
                self.sway.vkbd(layout, key)
                self.assert_ended(run, 0)

    def test_modifiers_and_locks_alone_are_no_keystroke(self):
        common = ["Shift_L", "Shift_R", "Control_L", "Control_R", "Alt_L", "Super_L",
                  "Caps_Lock", "Caps_Lock", "Num_Lock", "Num_Lock"]
        layouts = {"us": common + ["Alt_R"], "de": common + ["ISO_Level3_Shift"],
                   "fr": common + ["ISO_Level3_Shift"]}
        for layout, modifiers in layouts.items():
            with self.subTest(layout=layout), WaylandRun(self.sway) as run:
                self.sway.vkbd(layout, *modifiers, "+Shift_L", "+Control_L", "-Control_L",
                               "-Shift_L")
                self.assertTrue(run.still_running_after(2 * FRAME_SECONDS + 0.2))
                self.sway.vkbd(layout, "Escape")
                self.assert_ended(run, 0)

    def test_ctrl_pause_is_a_break(self):
        with WaylandRun(self.sway) as run:
            self.sway.vkbd("us", "+Control_L", "Pause", "-Control_L")
            self.assert_ended(run, 255, b"^C\n")

    def test_alt_enter_toggles_full_screen_once_per_press_and_is_no_keystroke(self):
        with WaylandRun(self.sway) as run:
            windowed = run.shown
            # Held for longer than any repeat delay: one toggle.
            self.sway.vkbd("us", "+Alt_L", "+Return", "@1000", "-Return", "-Alt_L")
            node = wait_for(lambda: (n := self.sway.windows(run.proc.pid)) and
                            n[0]["fullscreen_mode"] == 1 and n[0], timeout=5)
            self.assertTrue(node, "not full screen")
            self.assert_fills((0, 0, 1920, 1080), self.shown_picture(self.sway))
            self.assertTrue(run.still_running_after(FRAME_SECONDS + 0.2))
            self.sway.vkbd("us", "+Alt_L", "KP_Enter", "-Alt_L")
            self.assertTrue(wait_for(lambda: self.sway.window_shown(run) == windowed,
                                     timeout=5), self.sway.window_shown(run))
            self.assert_fills(windowed, self.shown_picture(self.sway, windowed))
            self.sway.vkbd("us", "space")
            self.assert_ended(run, 0)

    def test_a_key_right_after_a_new_keymap_ends_the_run(self):
        """On a seat with a keyboard, another keyboard's first key comes right after its
        keymap: the window gets the keymap, then the key. (A key pressed before the seat
        had any keyboard is not the window's: it shows only as held when the keyboard comes.)"""
        held = self.sway.keyboard_held("us")
        try:
            for k in range(KEYMAP_RUNS):
                with self.subTest(run=k), WaylandRun(self.sway) as run:
                    self.sway.vkbd(("de", "fr", "us")[k % 3], "a", keymap_wait=0)
                    self.assertEqual(run.finish(), (0, b"", b""))
        finally:
            held.kill()
            held.wait()


class CompositorDies(WaylandTest):
    """The compositor killed at steps through the program's start and during its run."""

    def assert_each_death(self, rig, steps):
        outcomes = []
        for ms in steps:
            # The rig comes first: one that cannot start skips the whole test, not a step.
            with rig() as compositor, self.subTest(ms=ms):
                run = WaylandRun(compositor, wait=False)
                try:
                    time.sleep(ms / 1000)
                    compositor.kill()
                    end = run.wait_end(timeout=2)
                    self.assertIsNotNone(end, "still running 2 s after the compositor died")
                    status, stdout, stderr, cpu = end.status, end.stdout, end.stderr, \
                        end.cpu_seconds
                    self.assertEqual(status, 1, "ended by a signal" if status < 0 else stderr)
                    self.assertIn(stderr, (NOT_DETECTED, GONE_LINE))
                    self.assertEqual(stdout, b"")
                    self.assertLess(cpu, 1.0, "it spun")
                    outcomes.append(stderr)
                finally:
                    run.close()
        self.assertIn(NOT_DETECTED, outcomes, "no step was in the start")
        self.assertEqual(outcomes[-1], GONE_LINE)

    def test_sway_killed_through_the_start_and_the_run(self):
        self.assert_each_death(lambda: Sway((1920, 1080), 1),
                               list(range(0, 100, 5)) + [150, 300, 900, 1500])

    def test_weston_killed_through_the_start_and_the_run(self):
        self.assert_each_death(lambda: Weston(2), list(range(0, 80, 5)) + [150, 900])

    def test_a_break_pending_as_the_compositor_dies_ends_as_a_break(self):
        """SIGINT while the compositor is stopped, then the compositor gone before the
        watchdog's time: the break came first, so the run ends as one, "^C" after the line."""
        with Sway((1024, 768), 1) as sway, WaylandRun(sway) as run:
            os.kill(sway.proc.pid, signal.SIGSTOP)
            time.sleep(0.3)
            run.proc.send_signal(signal.SIGINT)
            time.sleep(0.1)
            sway.kill()
            end = run.wait_end(timeout=2)
            self.assertIsNotNone(end, "still running 2 s after the compositor died")
            self.assertEqual((end.status, end.stdout, end.stderr), (255, b"", GONE_LINE + b"^C\n"))


class OnWeston(WaylandTest):
    """weston wants the client to draw the window's frame: libdecor's title bar and buttons."""
    scale = 1

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.weston = Weston(cls.scale)

    @classmethod
    def tearDownClass(cls):
        cls.weston.stop()

    def away(self, picture):
        """The pointer off the window of `picture` (as it was found first, the cursor maybe
        over it), so that the cursor is in no screenshot of it: beside it, on the side with
        more room."""
        x, _, times = picture
        left = x + MODE_W * times // 2 > 960
        self.weston.xdotool("mousemove", "4" if left else "1915", "540")

    def title_bar(self, picture):
        """Points in the title bar above the picture (24 units high): its middle, its close
        button (the last 32 units), and a point of the close button's background."""
        x, y, times = picture
        right = x + MODE_W * times
        return ((x + MODE_W * times // 2, y - 12 * self.scale),
                (right - 16 * self.scale, y - 12 * self.scale),
                (right - 4 * self.scale, y - 4 * self.scale))

    def hover_close_button(self, picture):
        """Puts the pointer on the close button and waits until the frame shows it under the
        pointer: from then on the frame has the pointer."""
        _, button, background = self.title_bar(picture)
        self.weston.xdotool("mousemove", str(button[0]), str(button[1]))
        hovered = wait_for(lambda: self.weston.screenshot().pixel(*background) == CLOSE_HOVER,
                           timeout=10, interval=0.1)
        self.assertTrue(hovered, "the close button never showed the pointer on it")
        return button, background

    def test_the_picture_is_sharp_in_a_frame_of_its_own(self):
        with WaylandRun(self.weston) as run:
            self.away(run.shown)
            x, y, times = self.shown_picture(self.weston)
            self.assertEqual(times, 2)
            shot = self.weston.screenshot()
            off = {shot.pixel(px, py) for py in range(y, y + MODE_H * times, 3)
                   for px in range(x, x + MODE_W * times, 3)} - set(PALETTE)
            self.assertEqual(off, set(), "colours the picture does not have")
            # The title bar: one colour, not the picture's, across the window above it.
            bar = [shot.pixel(px, y - 2 * self.scale) for px in range(x + 4, x + 200)]
            self.assertEqual(len(set(bar)), 1, set(bar))
            self.assertNotIn(bar[0], PALETTE)
            self.assertTrue([lib for lib in run.mapped_libraries() if "libdecor-cairo" in lib])

    def test_the_title_bar_moves_the_window(self):
        with WaylandRun(self.weston) as run:
            self.away(run.shown)
            before = self.shown_picture(self.weston)
            _, background = self.hover_close_button(before)
            # Onto the title, once the frame has seen the pointer leave the button.
            (tx, ty), _, _ = self.title_bar(before)
            self.weston.xdotool("mousemove", str(tx), str(ty))
            self.assertTrue(wait_for(lambda: self.weston.screenshot().pixel(*background) !=
                                     CLOSE_HOVER, timeout=10, interval=0.1))
            # Towards the middle of the output, so that the frame stays on it.
            dx = 10 if before[0] < 300 else -10
            self.weston.xdotool("mousedown", "1")
            time.sleep(0.3)
            for step in range(1, 11):
                self.weston.xdotool("mousemove", str(tx + dx * step), str(ty + 10 * step))
                time.sleep(0.05)
            self.weston.xdotool("mouseup", "1")
            self.away(before)
            moved = wait_for(lambda: (p := find_picture(self.weston.screenshot())) and
                             p[:2] == (before[0] + 10 * dx, before[1] + 100) and p, timeout=10)
            self.assertTrue(moved, f"from {before} to {find_picture(self.weston.screenshot())}")
            self.assertTrue(run.still_running_after(0.1))

    def test_a_window_the_user_drags_wider_keeps_its_size(self):
        """Dragged by its frame's edge (the one with room beyond it) 100 pixels out, the window
        keeps the size the drag left: the picture, as large as before, in the middle of it,
        frame after frame. On a weston of its own: one more window on the class's would move
        where weston places the next ones."""
        with Weston(self.scale) as weston, WaylandRun(weston) as run:
            x, y, times = run.shown
            width = MODE_W * times
            rightwards = 1920 - (x + width) >= x
            edge = x + width + 2 * self.scale if rightwards else x - 2 * self.scale
            step, middle = 10 if rightwards else -10, y + MODE_H * times // 2
            weston.xdotool("mousemove", str(edge), str(middle))
            time.sleep(0.3)
            weston.xdotool("mousedown", "1")
            time.sleep(0.3)
            for i in range(1, 11):
                weston.xdotool("mousemove", str(edge + step * i), str(middle))
                time.sleep(0.05)
            weston.xdotool("mouseup", "1")
            weston.xdotool("mousemove", "0" if rightwards else "1919", "0")
            wider = (x + 5 * step, y, times)  # the picture in the middle of 100 more pixels
            self.assertTrue(wait_for(lambda: find_picture(weston.screenshot()) == wider,
                                     timeout=5), find_picture(weston.screenshot()))
            time.sleep(2 * FRAME_SECONDS)
            self.assertEqual(self.shown_picture(weston), wider)
            beside = x + 10 if rightwards else x + width - 10
            self.assertEqual(weston.screenshot().pixel(beside, y + 100), BLACK)
            self.assertTrue(run.still_running_after(0.1))

    def test_without_a_plugin_for_the_frame_the_window_works_unframed(self):
        """libdecor without any plugin (the package only recommends one): no frame, the
        picture sharp, and a key ends the run with status 0 (libdecor says why on its own)."""
        with tempfile.TemporaryDirectory(prefix="balls-no-plugins-") as none:
            os.chmod(none, 0o755)
            with WaylandRun(self.weston, LIBDECOR_PLUGIN_DIR=none) as run:
                self.away(run.shown)
                x, y, times = self.shown_picture(self.weston)
                self.assertEqual(times, 2)
                shot = self.weston.screenshot()
                self.assertEqual(shot.pixel(x + 100, y - 2 * self.scale), BACKGROUND, "a frame")
                self.weston.xdotool("key", "space")
                status, stdout, _ = run.finish()
                self.assertEqual((status, stdout), (0, b""))

    def test_the_close_button_ends_the_run_with_status_0(self):
        with WaylandRun(self.weston) as run:
            self.away(run.shown)
            self.hover_close_button(self.shown_picture(self.weston))
            self.weston.xdotool("click", "1")
            self.assert_ended(run, 0)

    def test_alt_enter_fills_the_output_without_frame_or_cursor(self):
        with WaylandRun(self.weston) as run:
            self.away(run.shown)
            x, y, times = self.shown_picture(self.weston)
            # The pointer over the picture shows the cursor there, until full screen.
            centre = (x + MODE_W * times // 2, y + MODE_H * times // 2)
            self.weston.xdotool("mousemove", str(centre[0]), str(centre[1]))
            self.assertTrue(wait_for(lambda: self.cursor_at(centre), timeout=10),
                            "no cursor over the window")
            self.weston.xdotool("key", "alt+Return")
            full = (320, 60, 2)  # 2 x 640 x 480 in 1920 x 1080, centred
            self.assertTrue(wait_for(lambda: find_picture(self.weston.screenshot()) == full,
                                     timeout=5), "not full screen")
            shot = self.weston.screenshot()
            self.assertEqual(shot.pixel(full[0] + 10, full[1] - 10), BLACK, "a frame shows")
            self.assertTrue(wait_for(lambda: not self.cursor_at(self.centre_of(full)),
                                     timeout=5), "the cursor shows in full screen")
            self.weston.xdotool("key", "alt+Return")
            self.assertTrue(wait_for(lambda: find_picture(self.weston.screenshot()) ==
                                     (x, y, times), timeout=5), "not back in its window")
            self.assertTrue(run.still_running_after(0.1))

    def centre_of(self, picture):
        x, y, times = picture
        return x + MODE_W * times // 2, y + MODE_H * times // 2

    def cursor_at(self, point):
        """True when colours the picture does not have show around `point`: the cursor. The
        pointer is moved there, a pixel off and back, so that the window hears of it."""
        self.weston.xdotool("mousemove", str(point[0] - 1), str(point[1]))
        self.weston.xdotool("mousemove", str(point[0]), str(point[1]))
        time.sleep(0.1)
        shot = self.weston.screenshot()
        return any(shot.pixel(point[0] + dx, point[1] + dy) not in PALETTE
                   for dx in range(0, 12) for dy in range(0, 16))


class OnWestonAtScale2(OnWeston):
    scale = 2


if __name__ == "__main__":
    main()
