"""What the desktops' compositors share (mutter_rig.py, kwin_rig.py): each runs as an
unprivileged user beside a session bus and services of its own, every process ended by its
process id, and answers the tests through a helper inside that session (desktop_bus.py, which
speaks the desktop's D-Bus) over its standard input and output."""
import json
import os
import subprocess

from harness import NOBODY, as_nobody
from wayland_rig import Compositor

DESKTOP_BUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "desktop_bus.py")


class DesktopCompositor(Compositor):
    """A subclass sets `env`, the session's environment, then starts the session's processes
    with spawn (the compositor's own is `proc`), then the helper with start_helper; stop ends
    them all, the latest first, whatever was started."""
    uid = NOBODY

    def __init__(self):
        super().__init__()
        self.procs = []
        self.helper = None

    def spawn(self, argv):
        proc = subprocess.Popen(as_nobody(argv), env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(proc)
        return proc

    def command(self, argv):
        return as_nobody(argv)

    def start_helper(self, helper):
        """Starts desktop_bus.py from `helper`, a copy the compositor's user can read."""
        self.helper = subprocess.Popen(as_nobody(["/usr/bin/python3", helper]), env=self.env,
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def request(self, message):
        """The helper's answer to `message`, a dict with its "op": {"ok": ...} or
        {"error": ...}."""
        self.helper.stdin.write(json.dumps(message) + "\n")
        self.helper.stdin.flush()
        return json.loads(self.helper.stdout.readline() or '{"error": "the helper ended"}')

    def stop(self):
        if self.helper is not None:
            self.helper.stdin.close()
            end_quietly(self.helper)
            self.helper.stdout.close()
            self.helper = None
        for proc in reversed(self.procs):
            end_quietly(proc)
        self.procs = []
        self.proc = None
        super().stop()


def end_quietly(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
