"""How the page loads, in headless Chromium: the folder to publish, the page alone, holding the
build's program and driver file; a page cut short, which says so, and one that stops arriving,
which shows it is loading and then says what failed; the page opened as a file, and without
JavaScript; make web-run's server."""
import base64
import os
import re
import socket
import subprocess
import urllib.error
import urllib.request

from harness import main
from web_page import SITE_DIR, SOURCE_DIR, WEB_DIR, PageTest

# The page's data blocks: id -> base64.
DATA_BLOCK = re.compile(r'<script type="application/octet-stream" id="([a-z]+)">([^<]*)</script>')


class PublishTest(PageTest):
    def test_the_folder_holds_the_page_alone_with_the_build_s_program_inside(self):
        self.assertEqual(os.listdir(SITE_DIR), ["index.html"])
        with open(os.path.join(SITE_DIR, "index.html"), encoding="utf-8") as f:
            page = f.read()
        blocks = {name: base64.b64decode(text) for name, text in DATA_BLOCK.findall(page)}
        for name, built in (("program", "balls.wasm"), ("driver", "EGAVGA.DRV")):
            with self.subTest(block=name):
                with open(os.path.join(WEB_DIR, built), "rb") as f:
                    self.assertEqual(blocks.get(name), f.read(), f"not the build's {built}")
        # It names no other file: its one link, the icon, is the program's icon inside it.
        links = re.findall(r'(?:href|src)="([^"]*)"', page)
        self.assertEqual(len(links), 1)
        self.assertTrue(links[0].startswith("data:image/svg+xml;base64,"), links[0])
        with open(os.path.join(WEB_DIR, "icon.svg"), "rb") as f:
            self.assertEqual(base64.b64decode(links[0].split(",", 1)[1]), f.read())


class LoadFailureTest(PageTest):
    def test_a_page_cut_short_says_so_and_reload_loads_it_again(self):
        self.server.fail("index.html", "cut")
        self.open()
        self.assertEqual(self.wait_failure(), "The page arrived cut short: reload it to try again.")
        self.assertEqual(self.browser.evaluate("document.getElementById('status').textContent"),
                         self.browser.evaluate("balls.failure"))
        self.assertFalse(self.shown("loading"))
        self.assertFalse(self.shown("again"))
        self.assertEqual(self.browser.evaluate("document.activeElement.id"), "reload")
        self.browser.click(*self.centre("reload"))
        self.wait_presents(2)
        self.assertIsNone(self.browser.evaluate("balls.failure"))
        self.assertEqual(self.server.asked("index.html"), 2)

    def test_a_page_that_stops_arriving_shows_loading_then_what_failed(self):
        self.server.fail("index.html", "stall")
        script = self.browser.call("Page.addScriptToEvaluateOnNewDocument",
                                   source="window.balls = {loadTimeout: 2000};")["identifier"]
        try:
            self.browser.call("Page.navigate", url=self.server.url("index.html"))
            self.browser.wait_for("document.getElementById('loading') && "
                                  "document.getElementById('loading').offsetParent !== null",
                                  timeout=5)
            self.assertIsNone(self.browser.evaluate("balls.failure"))
            self.assertEqual(self.wait_failure(),
                             "The page has not arrived whole within 2 s: reload it to try again.")
            self.assertFalse(self.shown("loading"))
            self.assertFalse(self.shown("again"))
            self.assertTrue(self.shown("reload"))
        finally:
            self.browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=script)
        # Whole, it runs.
        self.open()
        self.wait_presents(2)
        self.assertIsNone(self.browser.evaluate("balls.failure"))

    def test_a_page_that_comes_whole_after_its_timeout_runs_and_takes_back_its_line(self):
        self.server.fail("index.html", "late")
        script = self.browser.call("Page.addScriptToEvaluateOnNewDocument",
                                   source="window.balls = {loadTimeout: 1000};")["identifier"]
        try:
            self.browser.call("Page.navigate", url=self.server.url("index.html"))
            self.assertTrue(self.wait_failure().startswith("The page has not arrived whole"))
            self.server.release()
            self.wait_presents(2)
        finally:
            self.browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=script)
        self.assertIsNone(self.browser.evaluate("balls.failure"))
        self.assertEqual(self.browser.evaluate("document.getElementById('status').textContent"),
                         "")
        self.assertTrue(self.shown("keys"))
        self.assertFalse(self.shown("reload"))

    def test_opened_as_a_file_it_runs(self):
        self.browser.navigate("file://" + os.path.join(SITE_DIR, "index.html"))
        self.wait_presents(2)
        self.assertIsNone(self.browser.evaluate("balls.failure"))

    def test_without_javascript_it_says_it_needs_it(self):
        self.browser.call("Emulation.setScriptExecutionDisabled", value=True)
        try:
            self.open()
            text = self.browser.evaluate("document.body.innerText")
            self.assertIn("This page runs the program with JavaScript, which is off", text)
            self.assertNotIn("Loading the program", text)
        finally:
            self.browser.call("Emulation.setScriptExecutionDisabled", value=False)


class ServeTest(PageTest):
    """make web-run's server (platform/web/serve.py), on this machine."""

    SERVE = os.path.join(SOURCE_DIR, "platform", "web", "serve.py")

    def serve(self, port):
        return subprocess.Popen(["python3", self.SERVE, SITE_DIR, "127.0.0.1", str(port)],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def test_it_serves_the_folder_to_publish_alone_and_says_where(self):
        proc = self.serve(0)
        try:
            line = proc.stdout.readline()
            address = re.fullmatch(r"The page: (http://127\.0\.0\.1:\d+/)  "
                                   r"\(Ctrl\+C stops the server\)\n", line)
            self.assertIsNotNone(address, line)
            self.browser.navigate(address[1])
            self.wait_presents(2)
            with urllib.request.urlopen(address[1] + "index.html") as answer:
                self.assertEqual(answer.headers.get_content_type(), "text/html")
            # The build folder's own files are not there.
            for name in ("CMakeCache.txt", "balls.wasm", "../CMakeCache.txt"):
                with self.subTest(name=name):
                    with self.assertRaises(urllib.error.HTTPError) as caught:
                        urllib.request.urlopen(address[1] + name)
                    self.assertEqual(caught.exception.code, 404)
        finally:
            proc.terminate()
            proc.communicate(timeout=10)

    def test_a_port_in_use_is_one_line(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            proc = self.serve(port)
            out, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(out, "")
        self.assertEqual(err, f"make web-run: port {port} on 127.0.0.1 is "
                              "taken: choose another with PORT=\n")


if __name__ == "__main__":
    main()
