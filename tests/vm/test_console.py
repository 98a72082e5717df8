"""The program on the Linux console of a VM (machine.py): Debian 12's kernel, a virtio-gpu screen,
the console's own keyboard. One boot runs every check, one run of the program each: the picture
is the replay's on the screen's own mode, at the largest whole multiple and centred; a key ends
the run with 0, a key held from before the start does not, Ctrl+C and Ctrl+Pause on the keyboard
end it with `^C` and 255, SIGTERM with 0; the console's keyboard, screen and switching modes are
as before after every end, a crash's included, with no key left for the shell; a switch to
another console by its keys (Ctrl+Alt+F2) and back keeps the run and the picture, and one asked
for as the run ends goes ahead; started from the serial line, it shows the picture, a key on the
keyboard ends it, Ctrl+C on the line is the break, and a keyboard unplugged is let go; a user in
the video group runs it; a card with no screen (a render-only one) before the screen's is passed
over; no device, a device another program holds and one the user may not open each end with the
failure line and status 1, and a device that goes away during the run with its own line and
status 1. On amd64 a second boot shows the picture through another driver (bochs-drm, on qemu's
standard VGA) on a screen of another shape.

Environment: BALLS_BUILD_DIR (the build whose balls-trace makes the replay, and whose vm/ folder
holds the VM's files), BALLS_VM_ARCH (amd64 or arm64), BALLS_VM_PROGRAM_DIR (the build folder
whose balls runs in the VM; BALLS_BUILD_DIR by default), BALLS_VM_CPUS (taskset's list for qemu,
none by default)."""
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from machine import Machine  # noqa: E402
from screens import Replay, shown_frame  # noqa: E402

BUILD_DIR = os.path.abspath(os.environ.get("BALLS_BUILD_DIR", "build-test"))
ARCH = os.environ.get("BALLS_VM_ARCH", "amd64")
PROGRAM_DIR = os.path.abspath(os.environ.get("BALLS_VM_PROGRAM_DIR", BUILD_DIR))
WORK = os.path.join(BUILD_DIR, "vm")
HERE = os.path.dirname(os.path.abspath(__file__))
FAILURE_TEXT = "Ошибка инициализации графики:"
BREAK_STATUS = 255
FRAME_SECONDS = 0.58
# The replay's frames a screen may show: the first two minutes of a run, longer than any
# test's run lasts on a busy machine.
REPLAY_FRAMES = 200
# Generous bounds for emulation on a busy machine: until the guest is ready, until the first
# picture, until the next one a frame later, until the program has ended.
BOOT_WITHIN = 240
PICTURE_WITHIN = 90
AGAIN_WITHIN = 30
END_WITHIN = 60
# amd64's screen takes the picture twice; arm64's once, with black on all four sides.
SCREEN = {"amd64": (1920, 1080), "arm64": (1280, 800)}[ARCH]


class Report:
    """How a run ended, as the guest reports it."""

    def __init__(self, lines, name):
        self.status = None
        self.output, self.text, self.state = [], [], None
        for line in lines:
            words = line.split(" ", 2)
            if len(words) < 3 or words[1] not in (name, name + ":"):
                continue
            kind, rest = words[0], words[2]
            if kind == "RIG-EXIT":
                self.status = int(rest.split()[0])
            elif kind in ("RIG-OUT", "RIG-ERR"):
                self.output.append(rest)
            elif kind == "RIG-TEXT":
                self.text.append(rest)
            elif kind == "RIG-STATE":
                self.state = rest


class OnTheConsole(unittest.TestCase):
    """A boot of the VM with a GPU and a screen of a size, and the runs of the program in it."""
    GPU = "virtio"
    SCREEN = SCREEN

    @classmethod
    def setUpClass(cls):
        subprocess.run(["bash", os.path.join(HERE, "setup.sh"), WORK, ARCH], check=True,
                       timeout=600)
        cls.replay = Replay(os.path.join(BUILD_DIR, "balls-trace"),
                            os.path.join(WORK, f"replay-{ARCH}"), REPLAY_FRAMES)
        cls.vm = Machine(WORK, ARCH, PROGRAM_DIR, os.path.join(WORK, f"run-{ARCH}-{cls.GPU}"),
                         gpu=cls.GPU, size=cls.SCREEN,
                         cpus_list=os.environ.get("BALLS_VM_CPUS", ""))
        if cls.vm.wait_line("RIG-READY", BOOT_WITHIN) is None:
            cls.vm.stop()
            raise AssertionError(f"the VM's session never started: see {cls.vm.run}")
        cls.vm.send("state")
        cls.console_modes = cls.vm.wait_line("RIG-STATE - ", 30)[len("RIG-STATE - "):]

    @classmethod
    def tearDownClass(cls):
        cls.vm.stop()

    def start(self, name, user="root", device="normal", terminal="vt"):
        self.mark = len(self.vm.serial.lines)
        self.name = name
        self.vm.send(f"start {name} {user} {device} {terminal}")
        self.assertIsNotNone(self.vm.wait_line(f"RIG-START {name} ", 30, self.mark))

    def picture(self, timeout=PICTURE_WITHIN):
        """The frame the screen shows once it shows one; fails when it never does."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            screen = self.vm.screen()
            self.assertEqual(screen.size, self.SCREEN, "the screen's mode changed")
            frame = shown_frame(screen, self.replay)
            if frame is not None:
                return frame
            time.sleep(0.2)
        self.fail(f"no screen showed a frame of the replay (screens in {self.vm.run})")

    def later_pictures(self, count=3):
        """Screens a frame apart after the first: each a frame of the replay, none before the
        last."""
        frames = []
        for _ in range(count):
            time.sleep(FRAME_SECONDS)
            frames.append(self.picture(timeout=AGAIN_WITHIN))
        self.assertEqual(frames, sorted(frames))
        return frames

    def reads(self):
        """How many reads the program has made so far."""
        at = len(self.vm.serial.lines)
        self.vm.send("reads")
        line = self.vm.wait_line(f"RIG-READS {self.name} ", 30, at)
        self.assertIsNotNone(line, "the program's reads were not counted")
        return int(line.split()[2])

    def wait_shown_console(self, number):
        """Waits until console `number` is the one on the screen; fails when it never is."""
        deadline = time.monotonic() + END_WITHIN
        while time.monotonic() < deadline:
            at = len(self.vm.serial.lines)
            self.vm.send("active")
            if self.vm.wait_line("RIG-ACTIVE ", 30, at) == f"RIG-ACTIVE {number}":
                return
            time.sleep(0.2)
        self.fail(f"console {number} was never shown")

    def wait_no_picture(self):
        """Waits until the screen shows no frame of the replay; fails when it always does."""
        deadline = time.monotonic() + END_WITHIN
        while time.monotonic() < deadline:
            if shown_frame(self.vm.screen(), self.replay) is None:
                return
            time.sleep(0.2)
        self.fail("the picture stayed over the other console")

    def end(self):
        """Waits for the run's end and checks that the console's modes are as before."""
        self.vm.send("wait")
        done = self.vm.wait_line(f"RIG-DONE {self.name}", END_WITHIN, self.mark)
        self.assertIsNotNone(done, f"{self.name} did not end (see {self.vm.run}/serial.log)")
        report = Report(self.vm.serial.lines[self.mark:], self.name)
        self.assertEqual(report.state, self.console_modes, "the console's modes after the end")
        return report

class Console(OnTheConsole):
    def test_the_picture_is_the_replay_on_the_screens_own_mode_and_a_key_ends_it(self):
        self.start("key")
        first = self.picture()
        shown = self.later_pictures()
        # Alt+Enter changes nothing: the picture already fills the screen as full screen would.
        self.vm.keys("alt", "ret")
        shown += self.later_pictures()
        self.assertGreater(shown[-1], first, "the picture did not move on")
        self.vm.keys("a")
        report = self.end()
        self.assertEqual(report.status, 0)
        self.assertEqual([row for row in report.text if row], [])
        self.assertEqual(report.output, [])
        # The console's text is back, on the same mode.
        screen = self.vm.screen()
        self.assertEqual(screen.size, self.SCREEN)
        self.assertIsNone(shown_frame(screen, self.replay))

    def test_a_key_held_from_before_the_start_ends_nothing(self):
        # Held while the program starts, it repeats into the program's keyboard; let go, it
        # ends nothing either.
        self.vm.key_events(True, "x")
        try:
            self.start("held-key")
            self.picture()
            self.later_pictures()
        finally:
            self.vm.key_events(False, "x")
        self.later_pictures(count=1)
        self.vm.keys("a")
        self.assertEqual(self.end().status, 0)

    def test_ctrl_c_and_ctrl_pause_on_the_keyboard_are_the_break(self):
        for keys in (("ctrl", "c"), ("ctrl", "pause")):
            with self.subTest(keys=keys):
                self.start("break-" + keys[1])
                self.picture()
                self.vm.keys(*keys)
                report = self.end()
                self.assertEqual(report.status, BREAK_STATUS)
                self.assertEqual(report.text[0], "^C")

    def test_signals_end_it_and_give_the_console_back(self):
        cases = [("TERM", 0, ""), ("INT", BREAK_STATUS, "^C"),
                 # a second one at once: the end from its handler, as the watchdog's
                 ("INT INT", BREAK_STATUS, "^C"),
                 # a crash: the signal's own end, with the console given back first
                 ("SEGV", 128 + 11, "")]
        for signals, status, text in cases:
            with self.subTest(signals=signals):
                self.start("signal-" + signals.replace(" ", "-"))
                self.picture()
                self.vm.send(f"kill {signals}")
                report = self.end()
                self.assertEqual(report.status, status)
                self.assertEqual(report.text[0], text)

    def test_a_switch_to_another_console_and_back_keeps_the_run_and_the_picture(self):
        # Away by the console's own keys, which the program reads; let go on the other console.
        self.start("switch")
        self.picture()
        self.vm.key_events(True, "ctrl", "alt", "f2")
        self.wait_shown_console(2)
        self.vm.key_events(False, "f2", "alt", "ctrl")
        self.wait_no_picture()
        # Back by another program's switch, the picture again, and C alone is a key: no Ctrl
        # or Alt is left held from before.
        self.vm.send("chvt 1")
        self.assertIsNotNone(self.vm.wait_line("RIG-CHVT 1", END_WITHIN, self.mark))
        self.picture()
        self.later_pictures(count=2)
        self.vm.keys("c")
        self.assertEqual(self.end().status, 0)

    def test_the_switch_signals_from_another_program_change_nothing(self):
        # The console's switch requests come as SIGUSR1 (leave) and SIGUSR2 (return) from the
        # kernel; a leave from a process would have the program let go of the screen, and the
        # picture stand still.
        self.start("stray-signals")
        self.picture()
        self.vm.send("kill USR1")
        shown = self.later_pictures()
        self.assertGreater(shown[-1], shown[0], "the picture stood still")
        self.vm.keys("a")
        self.assertEqual(self.end().status, 0)

    def test_a_switch_asked_for_as_it_ends_goes_ahead(self):
        # Stopped, it has the switch's request and the crash waiting, and takes them in that
        # order once it goes on: the crash's end answers the switch.
        self.start("switch-at-end")
        self.picture()
        self.vm.send("kill STOP")
        self.vm.send("chvt 2")
        self.vm.send("kill SEGV CONT")
        self.assertIsNotNone(self.vm.wait_line("RIG-CHVT 2", END_WITHIN, self.mark),
                             "the switch never went ahead")
        self.assertEqual(self.end().status, 128 + 11)

    def test_started_from_a_serial_line_the_keyboard_and_the_lines_ctrl_c_end_it(self):
        # Off a console the keyboard is read from its device, grabbed: the key ends the run
        # and reaches no console (end() finds none waiting on tty1).
        self.start("serial-key", terminal="serial")
        self.picture()
        self.vm.keys("a")
        self.assertEqual(self.end().status, 0)
        # The line's own Ctrl+C is the break, with the program's ^C on the line (the session
        # keeps the line's echo off).
        self.start("serial-break", terminal="serial")
        self.picture()
        self.vm.serial.write(b"\x03")
        report = self.end()
        self.assertEqual(report.status, BREAK_STATUS)
        during = self.vm.serial.lines[self.mark:]
        ended = next(i for i, line in enumerate(during) if line.startswith("RIG-EXIT "))
        self.assertIn("^C", during[:ended])

    def test_started_from_a_serial_line_a_keyboard_unplugged_is_let_go(self):
        # A keyboard's device that is gone is always ready to read, with nothing: waited on,
        # every pause turns into reads as fast as it can.
        self.start("serial-unplugged", terminal="serial")
        self.picture()
        self.vm.send("unplug-keyboard")
        self.assertIsNotNone(self.vm.wait_line("RIG-UNPLUGGED", 30, self.mark))
        try:
            first = self.picture()
            reads = self.reads()
            time.sleep(2 * FRAME_SECONDS)
            reads = self.reads() - reads
            last = self.picture(timeout=AGAIN_WITHIN)
            # A few a frame (the timer, the line); spinning, thousands.
            self.assertLess(reads, 50 * (last - first + 1))
            self.vm.serial.write(b"\x03")
            self.assertEqual(self.end().status, BREAK_STATUS)
        finally:
            self.vm.send("replug-keyboard")
            self.assertIsNotNone(self.vm.wait_line("RIG-REPLUGGED", 30, self.mark))

    def test_a_user_in_the_video_group_runs_it(self):
        self.start("video-user", user="video")
        self.picture()
        self.vm.keys("a")
        self.assertEqual(self.end().status, 0)

    def test_a_device_that_goes_away_ends_it_with_its_line_and_status_1(self):
        self.start("unplug")
        self.picture()
        self.vm.send("unplug")
        self.assertIsNotNone(self.vm.wait_line("RIG-UNPLUGGED", 30, self.mark))
        report = self.end()
        # The device back, with its screen's modes, for the other runs.
        self.vm.send("replug")
        self.assertIsNotNone(self.vm.wait_line("RIG-REPLUGGED", 30, self.mark))
        self.assertEqual(report.status, 1)
        self.assertEqual(report.output, ["balls: the display device /dev/dri/card0 is gone"])

    def test_a_card_with_no_screen_before_the_screens_is_passed_over(self):
        self.start("render-first", device="render-first")
        self.picture()
        self.vm.keys("a")
        self.assertEqual(self.end().status, 0)

    def test_no_device_and_a_device_it_may_not_use_each_have_their_line(self):
        cases = [("hidden", "root", "Graphics hardware not detected"),
                 ("held", "root", "Graphics I/O error"),
                 ("normal", "nobody", "Graphics I/O error")]
        for device, user, reason in cases:
            with self.subTest(device=device, user=user):
                self.start(f"fail-{device}-{user}", user=user, device=device)
                report = self.end()
                self.assertEqual(report.status, 1)
                self.assertEqual([row for row in report.text if row], [FAILURE_TEXT + reason])


@unittest.skipUnless(ARCH == "amd64", "the standard VGA is a PC's")
class StandardVga(OnTheConsole):
    """Another driver (bochs-drm, on qemu's standard VGA) and a screen of another shape."""
    GPU = "std"
    SCREEN = (1280, 1024)

    def test_the_picture_is_the_replay_on_its_screen_too(self):
        self.start("std")
        self.picture()
        self.later_pictures(count=2)
        self.vm.keys("a")
        self.assertEqual(self.end().status, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
