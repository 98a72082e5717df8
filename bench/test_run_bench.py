#!/usr/bin/env python3
"""The benchmark harness's own judgements, on made-up probe logs, screens and figures: that the
pause rows tell a pause timed from its own start from one chained to the previous deadline, that
the full-screen check rejects a picture that is shifted, cut, off its colours or with bars that
are not black, that the compared rows run every side in turn and judge the median of the rounds'
ratios against the anchor or the floor, that each row reads the figure it is named for, that a
server's idle share is taken off in the rounds it was read in, that CPU readings placed by the
first picture alone fall inside pauses, that wake-ups count a process's sleeps, that a Wayland
client's log, sway's tree and the X server's window tree give its frames and its window, and
that an X11 window's first picture inside its first pause is its first frame."""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shots  # noqa: E402
import probe  # noqa: E402
import rows  # noqa: E402
import runs  # noqa: E402
import screens  # noqa: E402
import table  # noqa: E402
import window_runs  # noqa: E402

MS = 1_000_000


class Program:
    """Writes the probe log a program would produce: per frame a refresh at the start of the
    pause, an event wait that ends 1 ms before the deadline and a sleep to it. `chained`: each
    deadline is the previous one plus 580 ms instead of 580 ms after the pause's start."""

    def __init__(self, chained, frames=30, hold_up_after=None, refreshes_per_frame=1, seed=1):
        self.log = probe.ProbeLog("/nonexistent")
        self.name = "made-up"
        self.resumed = None
        jitter = random.Random(seed)
        t = 10 * MS
        deadline = None
        for frame in range(frames):
            pause_start = t
            # Expansion before the refresh call, slower on a busy machine, then the call.
            refresh_start = t + int(jitter.uniform(0.2, 2.0) * MS)
            for k in range(refreshes_per_frame):
                start = refresh_start + k * int(0.5 * MS)
                self.log.refreshes.append((start, start + int(0.4 * MS), 640, 480))
            t = refresh_start + refreshes_per_frame * int(0.5 * MS)
            deadline = deadline + 580 * MS if chained and deadline else pause_start + 580 * MS
            stopped_until = None
            if hold_up_after is not None and frame == hold_up_after:
                stopped_until = t + 100 * MS + int(1.2e3 * MS)
                self.resumed = stopped_until
            if t < deadline - MS:
                end = max(deadline - MS, stopped_until or 0)
                self.log.waits.append((t, end, (deadline - MS - t) // MS, 0))
                t = end
            late = int(jitter.uniform(0.03, 0.15) * MS)
            end = max(deadline, t) + late
            self.log.sleeps.append((t, end, deadline, 1))
            # Hide, move, collide, show: a few microseconds.
            t = end + int(0.005 * MS)


class PauseRows(unittest.TestCase):
    def test_the_hold_up_tells_a_pause_from_its_own_start_from_a_chained_one(self):
        for chained, per_frame, holds in ((False, 1, True), (True, 1, False),
                                          (False, 2, True), (True, 2, False)):
            with self.subTest(chained=chained, refreshes_per_frame=per_frame):
                p = Program(chained, hold_up_after=10, refreshes_per_frame=per_frame)
                cycles = p.log.cycles_after(p.resumed)
                self.assertEqual(len(cycles), 3)
                self.assertEqual(min(cycles) >= probe.FRAME_MS, holds, cycles)

    def test_too_few_frames_after_the_hold_up_give_no_periods(self):
        p = Program(False, frames=12, hold_up_after=10)
        self.assertIsNone(p.log.cycles_after(p.resumed))

    def test_pause_end_to_pause_end_is_a_whole_pause_only_from_its_own_start(self):
        for chained in (False, True):
            with self.subTest(chained=chained):
                p = Program(chained)
                frames = p.log.frame_refreshes()
                self.assertEqual(len(frames), 30)
                timing = probe.frame_timing(p, frames[:21])
                self.assertEqual(timing["cycle_min"] >= probe.FRAME_MS, not chained, timing)
                self.assertLess(timing["cycle_max"], probe.FRAME_MS + 1)
                self.assertLess(timing["period_mean"], probe.FRAME_MS + 1)


WHITE, BLACK, RED, OFF = (255, 255, 255), (0, 0, 0), (0xAA, 0, 0), (0x80, 0x80, 0x80)


def screen(origin=(320, 60), scale=2, bar=None, inside=None):
    """A 1920 x 1080 screen showing the mode's frame and one red outline square at `origin`,
    `scale` times; `bar` and `inside` put an odd pixel there."""
    width, height = shots.FULL_SCREEN
    rgb = bytearray(width * height * 3)

    def put(x, y, colour):
        if 0 <= x < width and 0 <= y < height:
            rgb[(y * width + x) * 3:(y * width + x) * 3 + 3] = bytes(colour)

    def mode_put(mx, my, colour):
        for dy in range(scale):
            for dx in range(scale):
                put(origin[0] + mx * scale + dx, origin[1] + my * scale + dy, colour)

    mw, mh = shots.MODE
    for mx in range(1, mw - 1):
        mode_put(mx, 1, WHITE)
        mode_put(mx, mh - 2, WHITE)
    for my in range(1, mh - 1):
        mode_put(1, my, WHITE)
        mode_put(mw - 2, my, WHITE)
    for k in range(100, 140):
        for mx, my in ((k, 100), (k, 139), (100, k), (139, k)):
            mode_put(mx, my, RED)
    if bar:
        put(*bar, OFF)
    if inside:
        mode_put(*inside, OFF)
    return width, height, bytes(rgb)


class FullScreenCheck(unittest.TestCase):
    def test_the_whole_picture_twice_centred_on_black_passes(self):
        self.assertIsNone(shots.check_full_screen_rgb(*screen()))

    def test_a_wrong_picture_is_named(self):
        cases = {
            "shifted by a pixel": (screen(origin=(321, 60)), "mode pixel"),
            "once, at the top left, as without a window manager": (
                screen(origin=(0, 0), scale=1), "bar above or below"),
            "a grey pixel in the right bar": (screen(bar=(1900, 500)), "side bar"),
            "a grey pixel in the bottom bar": (screen(bar=(900, 1079)), "bar above or below"),
            "a colour that is not a standard one": (screen(inside=(300, 300)),
                                                    "not a standard colour"),
        }
        for name, (shot, words) in cases.items():
            with self.subTest(name):
                problem = shots.check_full_screen_rgb(*shot)
                self.assertIsNotNone(problem)
                self.assertIn(words, problem)

    def test_a_screen_of_another_size_is_named(self):
        self.assertIn("1280 x 1024", shots.check_full_screen_rgb(1280, 1024, bytes(1280 * 1024 * 3)))


class ComparedRows(unittest.TestCase):
    def test_the_sides_take_turns_and_every_round_runs_both(self):
        order = []
        results = window_runs.alternate(3, {
            "balls": lambda k: order.append(("balls", k)) or k,
            "yardstick": lambda k: order.append(("yardstick", k)) or 10 + k})
        self.assertEqual(order, [("balls", 0), ("yardstick", 0), ("balls", 1),
                                 ("yardstick", 1), ("balls", 2), ("yardstick", 2)])
        self.assertEqual(results, {"balls": [0, 1, 2], "yardstick": [10, 11, 12]})

    def test_a_spread_is_the_median_and_the_range_whatever_the_order(self):
        s = window_runs.Spread([30.0, 10.0, 50.0, 20.0, 1000.0])
        self.assertEqual((s.median, s.low, s.high), (30.0, 10.0, 1000.0))
        self.assertEqual(s.text("ms"), "30.0 ms (10.0-1000.0)")
        with self.assertRaises(window_runs.MeasurementError):
            window_runs.Spread([])

    def test_the_ratio_is_the_median_of_the_rounds_and_holds_up_to_its_limit(self):
        # The machine is slow in the third round, for both sides: the ratios of the medians
        # (30 / 20) and of the rounds (0.5 in each) part.
        ours, theirs = [10.0, 10.0, 40.0, 10.0, 10.0], [20.0, 20.0, 80.0, 20.0, 20.0]
        self.assertEqual(window_runs.round_ratio(ours, theirs), 0.5)
        self.assertEqual(window_runs.round_ratio([1.0, 3.0, 2.0], [1.0, 1.0, 1.0]), 2.0)
        with self.assertRaises(window_runs.MeasurementError):
            window_runs.round_ratio([1.0], [1.0, 2.0])
        for ratio, holds in ((0.5, True), (0.6, True), (0.601, False)):
            with self.subTest(ratio=ratio):
                # Judged on the anchor, then on the floor; the other side only shown.
                t = table.Table()
                t.compared("first picture", "6 ms",
                           anchor=table.Side("yardstick", "10 ms", ratio, 0.6),
                           floor=table.Side("floor", "5 ms", 9.0))
                t.compared("first picture", "6 ms", anchor=table.Side("yardstick", "10 ms", 9.0),
                           floor=table.Side("floor", "5 ms", ratio, 0.6))
                self.assertEqual([r[6] for r in t.rows], ["yes" if holds else "NO"] * 2)
                self.assertEqual(t.rows[0][2:4], ("yardstick 10 ms", "floor 5 ms"))
                self.assertEqual([r[5] for r in t.rows], ["<= 0.6 x yardstick", "<= 0.6 x floor"])
                self.assertEqual(len(t.misses()), 0 if holds else 2)
        t = table.Table()
        t.compared("a diagnostic", "6 ms", anchor=table.Side("yardstick", "10 ms", 9.0))
        self.assertEqual(t.rows[0][3:], ("—", "9.00 x yardstick", "—", "—"))

    def test_a_row_with_two_targets_misses_when_either_does(self):
        for anchor, floor, holds in ((0.4, 1.4, True), (0.6, 1.4, False), (0.4, 1.6, False)):
            with self.subTest(anchor=anchor, floor=floor):
                t = table.Table()
                t.compared("first picture", "6 ms", table.Side("yardstick", "", anchor, 0.5),
                           table.Side("floor", "", floor, 1.5))
                self.assertEqual(t.rows[0][5], "<= 0.5 x yardstick, <= 1.5 x floor")
                self.assertEqual(t.rows[0][6], "yes" if holds else "NO")


def window_run(cpu, peak, first, full=False, window_peak=None):
    """The figures of one made-up window run."""
    run = {"cpu": cpu * 0.6, "xcpu": cpu * 0.4, "peak": peak, "first": first,
           "window_peak": peak if window_peak is None else window_peak}
    if full:
        run.update(full_cpu=cpu, full_xcpu=0.0, picture=None)
    return run


def probe_run(cpu):
    return {"probe_cpu": cpu * 0.6, "probe_xcpu": cpu * 0.4, "timing": {"work_mean": 0.2},
            "full_timing": {"work_mean": 0.3}, "gl": []}


class Rows(unittest.TestCase):
    def test_each_window_row_is_judged_on_its_own_target(self):
        # Against the floor: CPU 1.0 x (<= 1.1), the window's peak 1.2 x and full screen's
        # 2.0 x (<= 1.5), first picture 2.0 x (<= 1.5) and 0.5 x the yardstick (<= 0.5),
        # full screen's CPU 1.2 x (<= 1.1).
        cmp = {"screen": "1280 x 960 window (1920 x 1080 screen)", "size": (1280, 960),
               "balls": [window_run(0.05, 20.0, 10.0, True, window_peak=12.0)
                         for _ in range(5)],
               "yardstick": [window_run(0.1, 10.0, 20.0, True) for _ in range(5)],
               "floor": [window_run(0.05, 10.0, 5.0, True) for _ in range(5)],
               "probe": probe_run(0.06)}
        for run in cmp["balls"]:
            run["full_cpu"] = 0.06
        t = table.Table()
        rows.add_window_rows(t, cmp, full_screen=True)
        judged = [(r[0].split(": ")[1].split(",")[0], r[4], r[6]) for r in t.rows
                  if r[6] != "—"]
        self.assertEqual(judged, [
            ("CPU over 20 frames", "0.50 x yardstick, 1.00 x floor", "yes"),
            ("the window's peak memory (own VmHWM)", "1.20 x yardstick, 1.20 x floor", "yes"),
            ("exec to first picture seen on the screen", "0.50 x yardstick, 2.00 x floor", "NO"),
            ("CPU over 20 frames", "0.60 x yardstick, 1.20 x floor", "NO"),
            ("the peak memory as it ends (own VmHWM)", "2.00 x yardstick, 2.00 x floor", "NO"),
            ("the whole picture 2x", "—", "yes"),
            ("one frame's work", "—", "yes")])
        probe_row = [r for r in t.rows if "refresh probe loaded" in r[0]][0]
        self.assertEqual(probe_row[4], "1.20 x without")

    def test_the_replay_rows_compare_with_both_loops_and_the_empty_program(self):
        def runs(wall):
            return [{"wall": w, "cpu": w} for w in wall]
        replay = {"short": {"trace": runs([0.03, 0.09, 0.03]), "plain": runs([0.05, 0.09, 0.06]),
                            "square": runs([0.03, 0.09, 0.03])},
                  "long": {"trace": runs([2.0]), "plain": runs([4.0]), "square": runs([2.5])},
                  "start": {"trace": runs([0.0012] * 3), "empty": runs([0.001] * 3),
                            "plain": runs([0.0006] * 3)}}
        t = table.Table()
        rows.add_replay_rows(t, replay, 20.0, 1.3, {})
        self.assertEqual([(r[4], r[6]) for r in t.rows[:6]], [
            ("0.60 x plain C loop, 1.00 x loop of squares", "yes"),
            ("0.60 x plain C loop, 1.00 x loop of squares", "yes"),
            ("0.50 x plain C loop, 0.80 x loop of squares", "yes"),
            ("0.50 x plain C loop, 0.80 x loop of squares", "yes"),
            ("2.00 x plain_loop 0, 1.20 x empty C program", "yes"),
            ("1.19 x video memory", "yes")])
        replay["start"]["empty"] = runs([0.0007] * 3)
        t = table.Table()
        rows.add_replay_rows(t, replay, 40.0, 1.3, {})
        self.assertEqual([r[6] for r in t.rows[4:6]], ["NO", "NO"])

    def test_the_wayland_rows_take_each_servers_idle_share_off_in_its_own_round(self):
        # sway idles at 0.5 % in round 1 and 0.1 % in round 2, and uses 0.6 % and 0.2 % with
        # either client: 0.1 % above idle in both rounds, for the program and the yardstick.
        # The program wakes twice a frame on sway in round 2, once on X11.
        def run(cpu, xcpu, peak, first, wakes=1.0):
            return {"cpu": cpu, "xcpu": xcpu, "peak": peak, "first": first, "gl": [],
                    "watcher": [3, 15_000_000], "wakes": wakes}
        wl = {"screen": "640 x 480 window (1024 x 768 output)", "size": (640, 480),
              "balls": [run(0.05, 0.6, 12.0, 10.0), run(0.05, 0.2, 12.0, 10.0, 2.0)],
              "yardstick": [run(0.4, 0.6, 110.0, 200.0), run(0.4, 0.2, 110.0, 200.0)],
              "x11": [run(0.04, 0.03, 10.0, 30.0), run(0.04, 0.03, 10.0, 30.0)],
              "idle_sway": [0.5, 0.1], "idle_x": [0.01, 0.01]}
        t = table.Table()
        rows.add_wayland_rows(t, wl)
        self.assertEqual([(r[4], r[6]) for r in t.rows[:5]], [
            ("0.30 x yardstick", "yes"), ("1.25 x X11", "NO"), ("1.50 x X11", "NO"),
            ("2.50 x X11", "—"), ("1.20 x X11", "yes")])
        self.assertIn("sway above idle 0.100", t.rows[0][1])
        self.assertIn("1.50 a frame (1.00-2.00)", t.rows[2][1])
        self.assertIn("X above idle 0.020", t.rows[3][2])
        first = [r for r in t.rows if "first picture" in r[0]][0]
        self.assertIn("to within one screenshot period (15.0 ms)", first[0])


class Placing(unittest.TestCase):
    def test_the_middle_of_a_pause_stays_in_the_pause_however_the_work_adds_up(self):
        # Frame k's pause starts after k frames of work and k pauses; the work is up to 5 ms.
        seen = 10**9
        for work_ms in (0.0, 0.3, 5.0):
            with self.subTest(work_ms=work_ms):
                for k in (2, 22, 45):
                    start = seen + k * (runs.FRAME_NS + int(work_ms * MS)) + int(work_ms * MS)
                    middle = runs.pause_middle(seen, k)
                    self.assertGreater(middle, start + 50 * MS)
                    self.assertLess(middle, start + runs.FRAME_NS - 50 * MS)

    def test_the_x_window_tree_gives_every_windows_size(self):
        tree = """
xwininfo: Window id: 0x50d (the root window) (has no name)

  Root window id: 0x50d (the root window) (has no name)
  Parent window id: 0x0 (none)
     2 children:
     0x400007 "balls": ("balls" "balls")  1280x960+320+60  +320+60
        1 child:
        0x400008 (has no name): ()  1x1+-1+-1  +319+59
     0x200001 (has no name): ()  1920x1080+0+0  +0+0
"""
        self.assertEqual(screens.window_sizes_in_tree(tree), {(1280, 960), (1, 1), (1920, 1080)})


class Readings(unittest.TestCase):
    def test_wake_ups_count_the_sleeps_a_process_wakes_from_and_nothing_else(self):
        """A process that sleeps again and again wakes for each; one that only computes never
        blocks, however often the scheduler takes its core away."""
        sleeper = subprocess.Popen([sys.executable, "-c",
                                    "import time\nwhile True: time.sleep(0.02)"])
        spinner = subprocess.Popen([sys.executable, "-c", "while True: pass"])
        try:
            t0 = time.monotonic_ns() + 300 * MS  # both started and in their loops
            usage = runs.cpu_shares((sleeper.pid, spinner.pid), t0, t0 + 500 * MS)
        finally:
            for p in (sleeper, spinner):
                p.kill()
                p.wait()
        # 25 sleeps of 20 ms fit in 500 ms; a loaded machine wakes it late, never less often
        # than a few times.
        self.assertGreaterEqual(usage[sleeper.pid][1], 5, usage)
        self.assertEqual(usage[spinner.pid][1], 0, usage)
        self.assertGreater(usage[spinner.pid][0], usage[sleeper.pid][0], usage)


class WaylandClient(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.tmp)

    def test_its_flushes_make_one_frame_a_pause_and_its_waits_count(self):
        # Waits for the first configure, then per frame: the flush at the timer's wake and the
        # refresh's, a wait, the flush when the compositor hands the buffer back, the wait to
        # the timer (poll lines in ns).
        lines = ["put 1000 1100 0 0", "poll 2000 3000000 -1 1"]
        t = 5 * MS
        for _ in range(6):
            lines += [f"put {t} {t + 200_000} 0 0", f"put {t + 300_000} {t + 400_000} 0 0",
                      f"poll {t + 500_000} {t + 2 * MS} -1 1",
                      f"put {t + 2 * MS + 10_000} {t + 2 * MS + 20_000} 0 0",
                      f"poll {t + 2 * MS + 30_000} {t + 580 * MS} -1 1"]
            t += 580 * MS
        path = os.path.join(self.tmp, "probe.log")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        log = probe.ProbeLog(path)
        log.update()
        frames = log.frame_refreshes()
        self.assertEqual([f[0] for f in frames], [1000] + [5 * MS + k * 580 * MS
                                                           for k in range(1, 6)])
        self.assertEqual(frames[1][1], 5 * MS + 580 * MS + 400_000)  # the two flushes as one
        self.assertEqual(len(log.waits_between(frames[1][0], frames[2][0])), 2)

    def test_sways_tree_gives_the_windows_of_one_process_wherever_they_are(self):
        tree = {"type": "root", "nodes": [{"type": "output", "nodes": [{
            "type": "workspace", "nodes": [{"type": "con", "pid": 7, "rect": {}}],
            "floating_nodes": [{"type": "floating_con", "pid": 9, "rect": {"x": 192}},
                               {"type": "floating_con", "pid": 7, "rect": {"x": 0}}]}]}]}
        self.assertEqual([n["rect"] for n in screens.windows_of(tree, 9)], [{"x": 192}])
        self.assertEqual(len(screens.windows_of(tree, 7)), 2)
        self.assertEqual(screens.windows_of(tree, 8), [])
        self.assertEqual(screens.centred((1024, 768), (640, 480)), (192, 144))


class X11WindowUnderAManager(unittest.TestCase):
    def test_its_first_picture_in_the_first_pause_is_the_first_frame(self):
        # Nothing is put before the manager shows the window, 15 ms into the first pause; then
        # a refresh at each pause's start.
        log = probe.ProbeLog("/nonexistent")
        t = 10 * MS
        log.waits.append((t, t + 580 * MS, -1, 1))
        log.refreshes.append((t + 15 * MS, t + 16 * MS, 1280, 960))
        for k in range(1, 6):
            start = t + k * 580 * MS + 100_000
            log.refreshes.append((start, start + 200_000, 1280, 960))
            log.waits.append((start + 300_000, t + (k + 1) * 580 * MS, -1, 1))
        self.assertEqual([f[0] for f in log.frame_refreshes()],
                         [t + 15 * MS] + [t + k * 580 * MS + 100_000 for k in range(1, 6)])


if __name__ == "__main__":
    unittest.main(verbosity=2)
