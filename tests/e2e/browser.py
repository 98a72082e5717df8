"""A headless browser for the end-to-end tests and benchmarks of the web page: Chromium driven
over the DevTools protocol on a pipe, started here and ended by its own handle. Python's
standard library only. The static server it is pointed at is web_server.py's."""
import base64
import fcntl
import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"


class ProtocolError(RuntimeError):
    pass


class PageWaits:
    """A wait on the page, for any driver with evaluate(expression): Browser here and the
    WebDriver engines (webdriver.py)."""

    def wait_for(self, expression, timeout=20, interval=0.01):
        """Polls until `expression` is truthy in the page; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"waited {timeout} s for {expression}")
            time.sleep(interval)


class Browser(PageWaits):
    """Headless Chromium with one page, driven over --remote-debugging-pipe: the browser reads
    commands on its descriptor 3 and writes answers and events on its descriptor 4, each
    message JSON ended by a NUL byte."""

    def __init__(self, width=800, height=600, scale=1):
        self.profile = tempfile.mkdtemp(prefix="balls-chromium-")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The browser's ends must be descriptors 3 and 4 in the child, open across exec. They
        # are moved out of the way first, since either may be 3 or 4 already.
        def child_fds():
            high_r = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
            high_w = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
            os.dup2(high_r, 3)
            os.dup2(high_w, 4)
        args = [CHROMIUM, "--headless=new", "--remote-debugging-pipe", "--no-sandbox",
                "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--mute-audio", "--disable-gpu",
                f"--user-data-dir={self.profile}", "about:blank"]
        self.proc = subprocess.Popen(args, preexec_fn=child_fds, close_fds=False,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.next_id = 0
        self.buffer = b""
        self.events = []
        self.session = None
        try:
            targets = self.call("Target.getTargets")["targetInfos"]
            page = next(t for t in targets if t["type"] == "page")
            self.session = self.call("Target.attachToTarget", targetId=page["targetId"],
                                     flatten=True, session=None)["sessionId"]
            self.call("Page.enable")
            self.call("Runtime.enable")
            self.set_viewport(width, height, scale)
        except BaseException:
            self.close()  # no browser or profile is left behind
            raise

    def set_viewport(self, width, height, scale=1, phone=False):
        """The page's size in CSS pixels and its pixel ratio; a phone's has a touch screen and
        no mouse."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=scale, mobile=phone)
        self.call("Emulation.setTouchEmulationEnabled", enabled=phone, maxTouchPoints=5)

    # --- The protocol. ---
    def _send(self, message):
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.to_browser, data):]

    def _receive(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_browser], [], [], left)[0]:
                raise ProtocolError("no answer from the browser")
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise ProtocolError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, timeout=30, session="page", **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        target = self.session if session == "page" else session
        if target:
            message["sessionId"] = target
        self._send(message)
        while True:
            answer = self._receive(timeout)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise ProtocolError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.events.append(answer)

    def wait_event(self, method, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            for k, event in enumerate(self.events):
                if event.get("method") == method:
                    del self.events[k]
                    return event.get("params", {})
            self.events.append(self._receive(max(0.0, deadline - time.monotonic())))

    # --- Traces. ---
    def start_trace(self, categories):
        """Records the browser's trace events of those categories until end_trace()."""
        self.call("Tracing.start", session=None, transferMode="ReportEvents",
                  traceConfig={"includedCategories": categories,
                               "recordMode": "recordAsMuchAsPossible"})

    def end_trace(self, timeout=60):
        """The trace events recorded since start_trace(), in the trace event format."""
        self.call("Tracing.end", session=None)
        deadline = time.monotonic() + timeout
        recorded = []
        while True:
            kept = []
            complete = False
            for event in self.events:
                if event.get("method") == "Tracing.dataCollected":
                    recorded += event["params"]["value"]
                elif event.get("method") == "Tracing.tracingComplete":
                    complete = True
                else:
                    kept.append(event)
            self.events = kept
            if complete:
                return recorded
            self.events.append(self._receive(max(0.0, deadline - time.monotonic())))

    # --- The page. ---
    def navigate(self, url):
        self.events.clear()
        result = self.call("Page.navigate", url=url)
        if "errorText" in result:
            raise ProtocolError(f"{url}: {result['errorText']}")
        # Without a loader the browser stayed in the same document: no load to wait for.
        if "loaderId" in result:
            self.wait_event("Page.loadEventFired")

    def evaluate(self, expression, timeout=30):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           timeout=timeout)
        if "exceptionDetails" in result:
            raise ProtocolError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def key(self, key, code, key_code, modifiers=0, text=None):
        """A key pressed and released, as the keyboard gives it: keyDown then keyUp."""
        down = {"type": "keyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": key_code, "modifiers": modifiers}
        if text is not None:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  windowsVirtualKeyCode=key_code, modifiers=modifiers)

    def tap(self, x, y, hold=0.0):
        """A finger put down at (x, y) in CSS pixels, held `hold` seconds and lifted."""
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        time.sleep(hold)
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def click(self, x, y):
        """A click of the left mouse button at (x, y) in CSS pixels."""
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      clickCount=1)

    def screenshot(self):
        """The page as shown, as PNG bytes."""
        return base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"])

    # --- The processes. ---
    def pids(self):
        """The browser and every process under it."""
        children = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except OSError:
                    continue
                children.setdefault(int(fields[1]), []).append(int(entry))
        found, todo = [], [self.proc.pid]
        while todo:
            pid = todo.pop()
            found.append(pid)
            todo.extend(children.get(pid, []))
        return found

    def cpu_snapshot(self, pids=None):
        """The scheduler's run time so far of every thread of the browser's processes (or of
        `pids`, from pids(): quicker), in nanoseconds (/proc/PID/task/TID/schedstat), by
        thread."""
        times = {}
        for pid in self.pids() if pids is None else pids:
            try:
                tasks = os.listdir(f"/proc/{pid}/task")
            except OSError:
                continue
            for tid in tasks:
                try:
                    with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                        times[int(tid)] = int(f.read().split()[0])
                except (OSError, ValueError, IndexError):
                    continue
        return times

    def thread_kinds(self, pids=None):
        """What each thread of the browser's processes is: its process's kind (browser,
        renderer, gpu-process, utility) and the thread's name, as "renderer:Compositor"."""
        kinds = {}
        for pid in self.pids() if pids is None else pids:
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    args = f.read().replace(b"\0", b" ").decode(errors="replace").split()
                tasks = os.listdir(f"/proc/{pid}/task")
            except OSError:
                continue
            kind = next((a[len("--type="):] for a in args if a.startswith("--type=")), "browser")
            for tid in tasks:
                try:
                    with open(f"/proc/{pid}/task/{tid}/comm") as f:
                        kinds[int(tid)] = f"{kind}:{f.read().strip()}"
                except (OSError, ValueError):
                    continue
        return kinds

    def cpu_seconds_since(self, snapshot):
        """CPU seconds the browser's threads have run since `snapshot`; a thread that ended in
        between is not counted."""
        now = self.cpu_snapshot()
        return sum(ns - snapshot.get(tid, 0) for tid, ns in now.items()) / 1e9

    def close(self):
        if self.proc.poll() is None:
            try:
                self.call("Browser.close", timeout=5, session=None)
                self.proc.wait(timeout=5)
            except (ProtocolError, OSError, ValueError, subprocess.TimeoutExpired):
                pass
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        for fd in (self.to_browser, self.from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
