"""The program's own Wayland client where the compositor gives less than it asks, on headless
sway: behind a proxy that rewrites what the compositor sends (wayland_proxy.py), such as a
keymap shorter than its stated size, or ends the connection with a protocol error; and no
buffer given back to its surface while the compositor holds it, on sway and weston, as the
client library's protocol log shows; and buffers that cannot be had (no memfd, a file-size
limit below a buffer); and that a frame wakes the program once, the buffer's release read when
it wakes for the pause's end. The replays a screenshot is matched against and the
shared checks are wayland_checks.py's.
"""
import os
import re
import resource
import signal
import struct
import tempfile
import time

from harness import (BUILD_DIR, FRAME_SECONDS, Xvfb, failure_line, main, preloaded, wait_for,
                     x_tool)
from pictures import MODE_H, MODE_W, unscaled
from wayland_checks import OneSway, Replays, WaylandTest
from wayland_proxy import ProtocolError, WaylandProxy
from wayland_rig import Sway, WaylandRun, Weston, find_picture

GRAPHICS_ERROR = failure_line("Graphics error")
NO_MEMORY = failure_line("Not enough memory to load driver")
NOMEMFD = os.path.join(BUILD_DIR, "nomemfd.so")
PAGE = os.sysconf("SC_PAGESIZE")
# The window's buffer on the tests' 1024 x 768 output: a limit of twice that holds it alone.
WINDOW_BYTES = MODE_W * MODE_H * 4


def keymap_rewritten(make):
    """A proxy's tamper that hands the client, for every keymap, the memory file and stated
    size make(text, size) gives for the compositor's keymap text and size."""
    def tamper(interface, opcode, message, fds):
        if interface != "wl_keyboard" or opcode != 0 or not fds:
            return message, fds
        size = struct.unpack_from("=I", message, 12)[0]
        text = os.pread(fds[0], size, 0)
        os.close(fds[0])
        content, stated = make(text, size)
        fd = os.memfd_create("keymap")
        os.write(fd, content)
        struct.pack_into("=I", message, 12, stated)
        return message, [fd] + fds[1:]
    return tamper


def without_nul_to_a_page(text, size):
    """The keymap without its NUL, padded to whole pages, stated a page longer: the last page
    stated is past the file's end."""
    text = text.rstrip(b"\0")
    text += b" " * (-len(text) % PAGE)
    return text, len(text) + PAGE


def switches(pid):
    """The voluntary context switches of process `pid` so far: the times it slept and was
    woken."""
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f
                    if line.startswith("voluntary_ctxt_switches:"))


def attaches_while_held(log):
    """From the client library's protocol log (WAYLAND_DEBUG=client) of the window's surface
    (the first one made): how many buffers were attached, and the attaches of a buffer held
    since the commit that gave it to the compositor and not released. (The cursor's and
    libdecor's surfaces are not the window's: a cursor image is never written, and goes back
    while shown.)"""
    text = log.decode(errors="replace")
    first = re.search(r"create_surface\(new id wl_surface@(\d+)\)", text)
    surface = re.escape(f"-> wl_surface@{first[1] if first else 0}.")
    held, pending, attaches, wrong = set(), None, 0, []
    for line in text.splitlines():
        if m := re.search(surface + r"attach\(wl_buffer@(\d+)", line):
            wrong += [line] if m[1] in held else []
            pending, attaches = m[1], attaches + 1
        elif re.search(surface + r"commit\(\)", line) and pending:
            held.add(pending)
            pending = None
        elif m := re.search(r"wl_buffer@(\d+)\.release\(\)|-> wl_buffer@(\d+)\.destroy\(\)|"
                            r"new id wl_buffer@(\d+)", line):
            held.discard(m[1] or m[2] or m[3])
    return attaches, wrong


class HeldBuffers(WaylandTest):
    """Frames, and full screen and back (buffers of other sizes), with the protocol log on. The
    weston case has a weston of its own: each weston places its windows in an order of its
    own, which the other weston tests' title bars rely on."""

    def assert_none_attached_while_held(self, log):
        attaches, wrong = attaches_while_held(log)
        self.assertGreater(attaches, 4)
        self.assertEqual(wrong, [], "attached while the compositor holds it")

    def test_on_sway(self):
        with tempfile.TemporaryFile() as log, Sway((1920, 1080), 2) as sway, \
                WaylandRun(sway, log=log, WAYLAND_DEBUG="client") as run:
            for _ in range(2):
                sway.vkbd("us", "+Alt_L", "Return", "-Alt_L")
                time.sleep(2 * FRAME_SECONDS)
            sway.key("space")
            self.assertEqual(run.finish()[0], 0)
            log.seek(0)
            self.assert_none_attached_while_held(log.read())

    def test_on_weston(self):
        with tempfile.TemporaryFile() as log, Weston(1) as weston, \
                WaylandRun(weston, log=log, WAYLAND_DEBUG="client") as run:
            for _ in range(2):
                weston.xdotool("key", "alt+Return")
                time.sleep(2 * FRAME_SECONDS)
            weston.xdotool("key", "space")
            self.assertEqual(run.finish()[0], 0)
            log.seek(0)
            self.assert_none_attached_while_held(log.read())


class WakeUps(WaylandTest):
    def test_a_frame_wakes_the_program_once(self):
        """With a keyboard on the seat, as on a desktop: the pause ends the program's sleep
        once a frame, and the buffer's release waits for it."""
        with Sway((1024, 768), 1) as sway:
            held = sway.keyboard_held("us")
            try:
                with WaylandRun(sway) as run:
                    time.sleep(2 * FRAME_SECONDS)
                    before, started = switches(run.proc.pid), time.monotonic()
                    time.sleep(8 * FRAME_SECONDS)
                    woken = switches(run.proc.pid) - before
                    frames = (time.monotonic() - started) / FRAME_SECONDS
                    self.assertLess(woken, 1.5 * frames + 1,
                                    f"{woken} wake-ups in {frames:.1f} frames")
                    sway.vkbd("us", "space")
                    self.assertEqual(run.finish(), (0, b"", b""))
            finally:
                held.kill()
                held.wait()


class HostileCompositor(OneSway):
    """sway behind a proxy that rewrites what it sends (wayland_proxy.py)."""

    def proxied_run(self, proxy):
        """The program on the proxy, once its window is up (the compositor sees the proxy's
        process, not the program's, so the last run's window must have gone first)."""
        self.assertTrue(wait_for(lambda: not self.sway.windows(), timeout=10))
        run = WaylandRun(self.sway, wait=False, WAYLAND_DISPLAY=proxy.socket)
        if not wait_for(lambda: self.sway.windows() or run.proc.poll() is not None, timeout=20):
            run.close()
            self.fail("no window appeared")
        return run

    def test_a_keymap_of_any_stated_size_is_read_within_its_file(self):
        """A keymap file shorter than its stated size is read to the file's end; the keys work
        with it, or by their codes where it is no keymap at all."""
        cases = [("as sent", lambda text, size: (text, size)),
                 ("no NUL, a page short", without_nul_to_a_page),
                 ("empty, stated as 1 MiB", lambda text, size: (b"", 1 << 20))]
        for name, make in cases:
            with self.subTest(keymap=name), WaylandProxy(self.sway, keymap_rewritten(make)) \
                    as proxy, self.proxied_run(proxy) as run:
                self.sway.key("space")
                self.assertEqual(run.finish(), (0, b"", b""))

    def test_a_protocol_error_is_named_and_is_no_gone_display(self):
        """The compositor ends the connection with a protocol error: one line names its
        interface and code, while the window is up and while it opens (then the graphics
        failure follows); status 1 either way."""
        line = (b"balls: the Wayland display balls-proxy ended the connection with error 2 of "
                b"wl_surface\n")
        with WaylandProxy(self.sway) as proxy, self.proxied_run(proxy) as run:
            self.assertTrue(run.still_running_after(FRAME_SECONDS))
            proxy.end_with_error("wl_surface", 2)
            self.assertEqual(run.finish(), (1, b"", line))

        def at_the_first_configure(interface, opcode, message, fds):
            if interface == "xdg_surface" and opcode == 0:
                raise ProtocolError("wl_surface", 2)
            return message, fds
        with WaylandProxy(self.sway, at_the_first_configure) as proxy:
            with WaylandRun(self.sway, wait=False, WAYLAND_DISPLAY=proxy.socket) as run:
                self.assertEqual(run.finish(), (1, b"", line + GRAPHICS_ERROR))


def limited_to_the_window():
    """In the program's child: a file-size limit that holds the window's buffer alone."""
    resource.setrlimit(resource.RLIMIT_FSIZE, (2 * WINDOW_BYTES, 2 * WINDOW_BYTES))


class BuffersThatCannotBeHad(OneSway):
    """Shared memory for the window's buffers where it is short or missing, on sway."""

    def frames_shown(self, seconds):
        """The replay frames that screenshots over `seconds` show whole, wherever the picture
        is and at whatever size."""
        replays = Replays.get()
        seen = set()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            shot = self.sway.screenshot()
            found = find_picture(shot)
            if found is not None:
                picture = unscaled(shot, found[:2], found[2])
                seen |= {k for k, screen in replays.items() if screen == picture}
            time.sleep(0.1)
        return seen

    def test_without_memfd_the_buffers_are_posix_shared_memory(self):
        # The sanitizer build's options, as the run gets them, with its link order let go.
        env = preloaded(self.sway.client_env(), NOMEMFD)
        with WaylandRun(self.sway, **{k: env[k] for k in ("LD_PRELOAD", "ASAN_OPTIONS")
                                      if k in env}) as run:
            self.shown_picture(self.sway)
            pid = run.proc.pid
            self.sway.key("space")
            self.assertEqual(run.finish(), (0, b"", b""))
        # Each object was unlinked as soon as it was open.
        self.assertEqual([n for n in os.listdir("/dev/shm") if f"-{pid}-" in n], [])

    def test_a_file_size_limit_below_one_buffer_is_no_memory_or_the_next_display(self):
        """No buffer of the window can be had: X11 takes the window where there is an X
        server; without one, the graphics failure says that memory was lacking."""
        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (WINDOW_BYTES // 2,) * 2)
        with WaylandRun(self.sway, wait=False, preexec=limited) as run:
            self.assertEqual(run.finish(), (1, b"", NO_MEMORY))
        with Xvfb() as x, WaylandRun(self.sway, wait=False, preexec=limited,
                                     DISPLAY=x.display) as run:
            window = x_tool(x.display, "xdotool", "search", "--sync", "--pid", str(run.proc.pid),
                            timeout=20)
            self.assertTrue(window.split(), "no window on X11")
            self.assertTrue(run.still_running_after(FRAME_SECONDS))
            self.assertEqual(self.sway.windows(), [])
            run.signal(signal.SIGTERM)
            self.assertEqual(run.finish(), (0, b"", b""))

    def test_full_screen_beyond_the_file_size_limit_keeps_the_window_size_running(self):
        """Full screen's buffer beyond the limit: full screen shows the picture at the
        window's size, and it goes on changing."""
        with WaylandRun(self.sway, preexec=limited_to_the_window) as run:
            self.sway.vkbd("us", "+Alt_L", "Return", "-Alt_L")
            self.assertTrue(wait_for(lambda: (n := self.sway.windows(run.proc.pid)) and
                                     n[0]["fullscreen_mode"] == 1, timeout=5), "not full screen")
            self.assertGreaterEqual(len(self.frames_shown(4 * FRAME_SECONDS)), 2,
                                    "the picture stopped changing")
            self.assertTrue(run.still_running_after(0))

    def test_a_first_configure_beyond_any_buffer_takes_the_windows_own_size(self):
        """A first configure of 100000 x 100000, whose buffer cannot be had (beyond the limit,
        however far the window clamps it)."""
        def huge(interface, opcode, message, fds):
            if interface == "xdg_toplevel" and opcode == 0:
                struct.pack_into("=ii", message, 8, 100000, 100000)
            return message, fds
        with WaylandProxy(self.sway, huge) as proxy:
            with WaylandRun(self.sway, wait=False, preexec=limited_to_the_window,
                            WAYLAND_DISPLAY=proxy.socket) as run:
                _, _, times = self.shown_picture(self.sway)
                self.assertEqual(times, 1)
                self.sway.key("space")
                self.assertEqual(run.finish(), (0, b"", b""))


if __name__ == "__main__":
    main()
