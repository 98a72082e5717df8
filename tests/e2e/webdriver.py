"""Headless Firefox and WebKit for the page's tests, driven by the W3C WebDriver commands:
Firefox over its own Marionette protocol on a TCP port (Debian has no geckodriver), WebKitGTK
through WebKitWebDriver, a WebDriver server over HTTP that starts its MiniBrowser, under a
private Xvfb. Both offer what tests/e2e/browser.py offers for Chromium, as far as the page's
tests in every engine need it. Python's standard library only; every process is started here
and ended by its own id."""
import base64
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

from browser import PageWaits
from harness import Xvfb

FIREFOX = shutil.which("firefox-esr") or shutil.which("firefox") or "/usr/bin/firefox-esr"
WEBKIT_DRIVER = shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver"
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"

# WebDriver's key values for the keys the tests press by name.
KEYS = {"Shift": "\ue008", "Control": "\ue009", "Alt": "\ue00a", "Enter": "\ue007",
        "Pause": "\ue00b", "Meta": "\ue03d", " ": " "}
# browser.py's modifier bits (Chromium's), and the keys that hold them.
MODIFIERS = [(1, "\ue00a"), (2, "\ue009"), (4, "\ue03d"), (8, "\ue008")]


class DriverError(RuntimeError):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriverPage(PageWaits):
    """The commands the tests use, over a subclass's command(name, params)."""

    def navigate(self, url):
        self.command("Navigate", {"url": url})

    def evaluate(self, expression, timeout=30):
        """The value of a JavaScript expression in the page; a promise is waited for."""
        return self.command("ExecuteScript",
                            {"script": f"return ({expression});", "args": []})

    def actions(self, *sources):
        self.command("PerformActions", {"actions": list(sources)})
        self.command("ReleaseActions", {})

    def key(self, key, code=None, key_code=None, modifiers=0, text=None):
        """A key pressed and released with the modifiers held (browser.py's bits)."""
        value = KEYS.get(key, key)
        held = [k for bit, k in MODIFIERS if modifiers & bit and k != value]
        steps = ([{"type": "keyDown", "value": k} for k in held] +
                 [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}] +
                 [{"type": "keyUp", "value": k} for k in reversed(held)])
        self.actions({"type": "key", "id": "keyboard", "actions": steps})

    def _press(self, kind, x, y, hold):
        steps = [{"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport",
                  "duration": 0},
                 {"type": "pointerDown", "button": 0}]
        if hold:
            steps.append({"type": "pause", "duration": int(hold * 1000)})
        steps.append({"type": "pointerUp", "button": 0})
        self.actions({"type": "pointer", "id": kind, "parameters": {"pointerType": kind},
                      "actions": steps})

    def click(self, x, y):
        self._press("mouse", x, y, 0)

    def tap(self, x, y, hold=0.0):
        self._press("touch", x, y, hold)

    def set_viewport(self, width, height, scale=1, phone=False):
        """The window at the size that gives the page `width` x `height` CSS pixels."""
        if scale != 1 or phone:
            raise DriverError("only Chromium emulates pixel ratios and phones")
        for _ in range(3):
            inner = self.evaluate("[innerWidth, innerHeight]")
            if inner == [width, height]:
                return
            outer = self.command("GetWindowRect", {})
            self.command("SetWindowRect", {"width": outer["width"] + width - inner[0],
                                           "height": outer["height"] + height - inner[1]})

    def screenshot(self):
        return base64.b64decode(self.command("TakeScreenshot", {}))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Firefox(WebDriverPage):
    """Headless Firefox ESR with a profile of its own, Marionette on a free port: each message
    is its length in decimal, a colon and JSON ([0, id, command, params] out, [1, id, error,
    result] back)."""

    def __init__(self, width=800, height=600, prefs=None):
        self.profile = tempfile.mkdtemp(prefix="balls-firefox-")
        self.port = free_port()
        prefs = {"marionette.port": self.port, "browser.shell.checkDefaultBrowser": False,
                 "datareporting.policy.dataSubmissionEnabled": False,
                 "browser.startup.homepage_override.mstone": "ignore",
                 "browser.aboutwelcome.enabled": False, "app.update.disabledForTesting": True,
                 "toolkit.telemetry.reportingpolicy.firstRun": False,
                 "network.captive-portal-service.enabled": False,
                 "browser.safebrowsing.update.enabled": False,
                 "full-screen-api.transition-duration.enter": "0 0",
                 "full-screen-api.transition-duration.leave": "0 0",
                 "full-screen-api.warning.timeout": 0, **(prefs or {})}
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in prefs.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        env = dict(os.environ, MOZ_HEADLESS="1", MOZ_CRASHREPORTER_DISABLE="1")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.proc = subprocess.Popen(
            [FIREFOX, "--headless", "--marionette", "--no-remote", "--profile", self.profile,
             f"--width={width}", f"--height={height}", "about:blank"],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        self.sock = None
        self.next_id = 0
        self.buffer = b""
        try:
            self._connect()
            self._send_command("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {
                "acceptInsecureCerts": True, "unhandledPromptBehavior": "accept"}}})
            self.set_viewport(width, height)
        except BaseException:
            self.close()
            raise

    def _connect(self, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=5)
                break
            except OSError:
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    raise DriverError("Firefox did not open its Marionette port")
                time.sleep(0.1)
        self.sock.settimeout(60)
        self._receive()  # the greeting

    def _receive(self):
        while True:
            length, colon, rest = self.buffer.partition(b":")
            if colon and len(rest) >= int(length):
                self.buffer = rest[int(length):]
                return json.loads(rest[:int(length)])
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise DriverError("Firefox closed its Marionette connection")
            self.buffer += chunk

    def _send_command(self, name, params):
        self.next_id += 1
        data = json.dumps([0, self.next_id, name, params]).encode()
        self.sock.sendall(str(len(data)).encode() + b":" + data)
        while True:
            kind, number, error, result = self._receive()
            if kind == 1 and number == self.next_id:
                break
        if error:
            raise DriverError(f"{name}: {error.get('error')}: {error.get('message')}")
        return result

    def command(self, name, params):
        result = self._send_command("WebDriver:" + name, params)
        return result.get("value", result) if isinstance(result, dict) else result

    def close(self):
        if self.sock is not None:
            try:
                self._send_command("Marionette:Quit", {})
            except (DriverError, OSError):
                pass
            self.sock.close()
            self.sock = None
        _end(self.proc)
        shutil.rmtree(self.profile, ignore_errors=True)


class WebKit(WebDriverPage):
    """WebKitGTK's MiniBrowser through WebKitWebDriver on a free port, on a private Xvfb."""

    def __init__(self, width=800, height=600):
        self.xvfb = Xvfb(size="1600x1200x24")
        self.port = free_port()
        self.session = None
        env = dict(os.environ, DISPLAY=self.xvfb.display, GDK_BACKEND="x11",
                   WEBKIT_DISABLE_COMPOSITING_MODE="1", LIBGL_ALWAYS_SOFTWARE="1",
                   XDG_RUNTIME_DIR=tempfile.mkdtemp(prefix="balls-webkit-run-"))
        env.pop("WAYLAND_DISPLAY", None)
        self.runtime = env["XDG_RUNTIME_DIR"]
        os.chmod(self.runtime, 0o700)
        self.proc = subprocess.Popen([WEBKIT_DRIVER, f"--port={self.port}"], env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            deadline = time.monotonic() + 30
            while True:
                try:
                    self._http("GET", "/status")
                    break
                except (OSError, DriverError):
                    if self.proc.poll() is not None or time.monotonic() > deadline:
                        raise DriverError("WebKitWebDriver did not answer")
                    time.sleep(0.1)
            answer = self._http("POST", "/session", {"capabilities": {"alwaysMatch": {
                "webkitgtk:browserOptions": {"binary": MINIBROWSER, "args": ["--automation"]}}}})
            self.session = answer["sessionId"]
            self.set_viewport(width, height)
        except BaseException:
            self.close()
            raise

    def _http(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as answer:
                return json.loads(answer.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            detail = json.loads(e.read() or b"{}").get("value", {})
            raise DriverError(f"{method} {path}: {detail.get('error')}: {detail.get('message')}")

    # The W3C commands by the names Marionette gives them.
    ROUTES = {"Navigate": ("POST", "url"), "ExecuteScript": ("POST", "execute/sync"),
              "PerformActions": ("POST", "actions"), "ReleaseActions": ("DELETE", "actions"),
              "GetWindowRect": ("GET", "window/rect"), "SetWindowRect": ("POST", "window/rect"),
              "TakeScreenshot": ("GET", "screenshot")}

    def command(self, name, params):
        method, route = self.ROUTES[name]
        return self._http(method, f"/session/{self.session}/{route}",
                          params if method == "POST" else None)

    def close(self):
        if self.session is not None:
            try:
                self._http("DELETE", f"/session/{self.session}", timeout=10)
            except (OSError, DriverError):
                pass
            self.session = None
        _end(self.proc)
        self.xvfb.stop()
        shutil.rmtree(self.runtime, ignore_errors=True)


def _end(proc):
    """Ends a process we started, with its whole group, by its id."""
    if proc.poll() is None:
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            proc.wait(timeout=5)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    else:
        # The browser's own children (content processes) may outlive it for a moment.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
