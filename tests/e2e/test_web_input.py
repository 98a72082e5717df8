"""The page's input in headless Chromium: keys by the window's rule, held keys that act once, a
click or a tap as a keystroke, Run again by key, click and finger, and the page on a phone
(emulated: touch, pixel ratio 3, 390 x 844): what the bar says, the size of its targets, and
the picture filling the screen's width with sharp pixels."""
import io
import time

from PIL import Image

from harness import main
from pictures import MODE_H, MODE_W
from web_page import ALT, CTRL, META, SHIFT, STAGE_RECT, PageTest, rgb_of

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


class KeysTest(PageTest):
    def end_by_key(self):
        self.wait_presents(2)
        self.browser.key("a", "KeyA", 65, text="a")
        return self.wait_end()

    def test_modifiers_alone_do_not_end_the_run_and_a_key_does(self):
        self.open()
        self.wait_presents(2)
        for name, key, code, key_code, modifiers in NO_KEYSTROKE:
            with self.subTest(key=name):
                # The page asks the program's key rule while the program sleeps in a pause.
                self.assertTrue(self.browser.evaluate("balls.program.asleep()"))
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


    def repeat(self, key, code, key_code, modifiers=0, times=6, every=0.12, text=None):
        """A key held down: its press and `times` repeats `every` seconds apart, no release."""
        for k in range(times + 1):
            down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                    "windowsVirtualKeyCode": key_code, "modifiers": modifiers,
                    "autoRepeat": k > 0}
            if text:
                down["text"] = text
            self.browser.call("Input.dispatchKeyEvent", **down)
            self.browser.evaluate("0")
            if k < times:
                time.sleep(every)

    def release(self, key, code, key_code, modifiers=0):
        self.browser.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                          windowsVirtualKeyCode=key_code, modifiers=modifiers)

    def test_r_and_shift_r_run_again_once_however_long_held(self):
        # (name, key, modifiers, text): an R held for longer than a frame starts one run, and
        # its repeats do not end it.
        for name, key, modifiers, text in [("R", "r", 0, "r"), ("Shift+R", "R", SHIFT, "R")]:
            with self.subTest(key=name):
                self.open()
                self.end_by_key()
                runs = self.browser.evaluate("balls.runs")
                self.repeat(key, "KeyR", 82, modifiers, times=8, text=text)
                self.release(key, "KeyR", 82, modifiers)
                self.wait_presents(3)
                self.assertEqual(self.browser.evaluate("balls.runs"), runs + 1)
                self.assertIsNone(self.browser.evaluate("balls.status"))

    def test_a_key_held_through_the_end_does_not_press_run_again(self):
        # Enter and Space press a focused button; the focus is on Run again at the end.
        for name, key, code, key_code, text in [("Enter", "Enter", "Enter", 13, "\r"),
                                                ("Space", " ", "Space", 32, " ")]:
            with self.subTest(key=name):
                self.open()
                self.wait_presents(2)
                self.repeat(key, code, key_code, text=text, times=1)
                self.wait_end()
                self.assertEqual(self.browser.evaluate("document.activeElement.id"), "again")
                self.repeat(key, code, key_code, text=text, times=3)
                self.release(key, code, key_code)
                self.browser.evaluate("new Promise(r => setTimeout(r, 100))")
                self.assertEqual(self.browser.evaluate("[balls.runs, balls.status]"), [1, 0])
                # Pressed again, it does.
                self.browser.key(key, code, key_code, text=text)
                self.browser.wait_for("balls.runs === 2")

    def test_held_alt_enter_toggles_full_screen_once_and_the_end_leaves_it(self):
        self.open()
        self.wait_presents(2)
        self.browser.call("Input.dispatchKeyEvent", type="rawKeyDown", key="Alt", code="AltLeft",
                          windowsVirtualKeyCode=18, modifiers=ALT)
        # Six presses in all: toggled at each, it would end where it began.
        self.repeat("Enter", "Enter", 13, ALT, times=5, every=0.1)
        self.release("Enter", "Enter", 13, ALT)
        self.browser.evaluate("window.altKeyUp = null; addEventListener('keyup', e => "
                              "window.altKeyUp = e.defaultPrevented)")
        self.release("Alt", "AltLeft", 18)
        self.assertEqual(self.browser.wait_for(
            "document.fullscreenElement && document.fullscreenElement.id"), "stage")
        # Alt let go alone does not reach the browser's menu bar.
        self.assertIs(self.browser.evaluate("window.altKeyUp"), True)
        self.assertIsNone(self.browser.evaluate("balls.status"))
        self.browser.key("a", "KeyA", 65, text="a")
        self.wait_end()
        self.browser.wait_for("document.fullscreenElement === null")
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "again")

    def test_a_click_anywhere_ends_the_run_after_the_frame(self):
        for place in ("screen", "keys"):
            with self.subTest(on=place):
                self.open()
                self.wait_presents(2)
                shown = self.presents()
                self.browser.click(*self.centre(place))
                end = self.wait_end()
                self.assertEqual((end["status"], end["console"]), (0, ""))
                self.assertEqual(self.presents(), shown + 1)


class PhoneTest(PageTest):
    def setUp(self):
        super().setUp()
        self.browser.set_viewport(390, 844, 3, phone=True)

    def test_a_tap_ends_the_run_and_a_tap_on_run_again_starts_one(self):
        self.open()
        self.wait_presents(2)
        line = self.browser.evaluate("document.getElementById('line').innerText")
        self.assertEqual(line, "A tap ends the run at the end of the frame.")
        # A long press on the picture: a keystroke, and no menu over it.
        self.browser.evaluate("window.menus = 0; addEventListener('contextmenu', e => "
                              "window.menus += e.defaultPrevented ? 0 : 1)")
        shown = self.presents()
        self.browser.tap(*self.centre("screen"), hold=0.8)
        end = self.wait_end()
        self.assertEqual((end["status"], end["line"]), (0, "The program ended with exit status 0."))
        self.assertIn(self.presents(), (shown + 1, shown + 2))
        self.assertEqual(self.browser.evaluate("window.menus"), 0)
        # Run again, a finger's target, alone on the line with the status.
        self.assertEqual(self.browser.evaluate("document.getElementById('line').innerText"),
                         "The program ended with exit status 0.\nRun again")
        width, height = self.browser.evaluate(
            "(r => [r.width, r.height])(document.getElementById('again').getBoundingClientRect())")
        self.assertGreaterEqual(min(width, height), 44)
        self.browser.tap(*self.centre("again"))
        self.browser.wait_for("balls.runs === 2")
        self.wait_presents(3)
        self.assertIsNone(self.browser.evaluate("balls.status"))

    def test_the_picture_fills_the_width_with_sharp_pixels(self):
        self.open()
        self.wait_presents(2)
        stage_x, stage_y, stage_w, _ = self.browser.evaluate(STAGE_RECT)
        left, top, width, height, _ = self.browser.evaluate("balls.screen.place")
        self.assertEqual((left, width), (0, stage_w))
        self.assertEqual(height, width * MODE_H // MODE_W)
        shot, picture = self.shot_and_picture()
        shown = shot.crop((stage_x + left, stage_y + top, stage_x + left + width,
                           stage_y + top + height))
        # Only the picture's own colours: nothing smoothed.
        self.assertLessEqual(set(shown.getdata()), set(picture.getdata()))
        # Each picture pixel one or two device pixels wide: the black edge and the frame's line
        # beside it, across the middle of each side.
        scale = width / MODE_W
        sides = {"top": [shown.getpixel((width // 2, y)) for y in range(8)],
                 "left": [shown.getpixel((x, height // 2)) for x in range(8)]}
        for side, run in sides.items():
            edge = next(k for k, c in enumerate(run) if c != (0, 0, 0))
            line = next(k for k, c in enumerate(run[edge:]) if c != run[edge])
            self.assertIn(edge, (int(scale), int(scale) + 1), f"{side}: {run}")
            self.assertIn(line, (int(scale), int(scale) + 1), f"{side}: {run}")
        # And the picture as the nearest device pixels give it, but for where the rounding
        # falls the other way.
        expected = picture.resize((width, height), Image.NEAREST)
        differ = sum(a != b for a, b in zip(shown.getdata(), expected.getdata()))
        self.assertLess(differ / (width * height), 0.02)

    def shot_and_picture(self):
        """A screenshot and the picture it shows, from within one pause."""
        for _ in range(20):
            before = self.presents()
            png = self.browser.screenshot()
            rgba = self.browser.evaluate(
                f"balls.screen.presents === {before} && Array.from(balls.screen.picture()"
                f".getImageData(0, 0, {MODE_W}, {MODE_H}).data)")
            if rgba:
                picture = Image.frombytes("RGB", (MODE_W, MODE_H), rgb_of(bytes(rgba)))
                with Image.open(io.BytesIO(png)) as image:
                    return image.convert("RGB"), picture
        self.fail("no screenshot within one pause")


if __name__ == "__main__":
    main()
