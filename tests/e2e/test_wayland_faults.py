"""The program's own Wayland client where the compositor gives less than it asks, on headless
sway: behind a proxy that rewrites what the compositor sends (wayland_proxy.py), such as a
keymap shorter than its stated size, or ends the connection with a protocol error. The replays a screenshot is matched against and the
shared checks are wayland_checks.py's.
"""
import os
import struct

from harness import FRAME_SECONDS, failure_line, main, wait_for
from wayland_checks import WaylandTest
from wayland_proxy import ProtocolError, WaylandProxy
from wayland_rig import Sway, WaylandRun

GRAPHICS_ERROR = failure_line("Graphics error")
PAGE = os.sysconf("SC_PAGESIZE")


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


class HostileCompositor(WaylandTest):
    """sway behind a proxy that rewrites what it sends (wayland_proxy.py)."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sway = Sway((1024, 768), 1)

    @classmethod
    def tearDownClass(cls):
        cls.sway.stop()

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


if __name__ == "__main__":
    main()
