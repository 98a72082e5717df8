"""How the page loads, in headless Chromium: the folder to publish alone, from a server of any
type for .wasm; a file that cannot be fetched, whose failure the page names and Run again
mends; a fetch that never answers, which shows the page loading and then says what failed; the
page opened as a file, and without JavaScript; make web-run's server."""
import hashlib
import os
import re
import socket
import subprocess
import urllib.error
import urllib.request

from harness import main
from web_page import SITE_DIR, SOURCE_DIR, WEB_DIR, PageTest
from web_server import StaticServer

NAMED = re.compile(r"(.+)\.([0-9a-f]{12})(\.[A-Za-z]+)")


def site_file(plain):
    """The name in the folder to publish of the file the build calls `plain`."""
    stem, ext = os.path.splitext(plain)
    return next(n for n in os.listdir(SITE_DIR) if n.startswith(stem + ".") and n.endswith(ext))


class PublishTest(PageTest):
    def test_the_folder_holds_the_page_and_its_files_named_by_their_content(self):
        names = sorted(os.listdir(SITE_DIR))
        plain = sorted(f"{m[1]}{m[3]}" for m in map(NAMED.fullmatch, names) if m)
        self.assertEqual(plain, ["EGAVGA.DRV", "balls.js", "balls.wasm", "icon.svg", "page.js"])
        self.assertEqual(len(names), len(plain) + 1)
        for name in names:
            with self.subTest(file=name):
                with open(os.path.join(SITE_DIR, name), "rb") as f:
                    content = f.read()
                match = NAMED.fullmatch(name)
                if match is None:
                    self.assertEqual(name, "index.html")
                    page = content.decode()
                    continue
                self.assertEqual(match[2], hashlib.sha256(content).hexdigest()[:12])
                with open(os.path.join(WEB_DIR, f"{match[1]}{match[3]}"), "rb") as f:
                    self.assertEqual(f.read(), content, "not the build's file")
        # The page names each of them by a relative path, and nothing else of the folder.
        named = set(re.findall(r'(?:href|src|data-[a-z]+)="([^"]+)"', page))
        self.assertEqual(named, set(names) - {"index.html"})

    def test_it_runs_from_a_server_of_any_type_for_wasm(self):
        for kind in ("application/octet-stream", "text/plain", "application/wasm"):
            with self.subTest(type=kind):
                server = StaticServer(SITE_DIR, types={".wasm": kind})
                self.addCleanup(server.stop)
                self.browser.navigate(server.url())
                self.wait_presents(2)
                self.assertEqual(server.asked(site_file("balls.wasm")), 1)


class LoadFailureTest(PageTest):
    def test_run_again_fetches_again_what_failed(self):
        # (file, fault, the line's end): each file of the run, failed once.
        cases = [
            ("balls.wasm", 503, ": the server answered 503 Service Unavailable."),
            # The browser asks again itself when a connection drops: it drops until mended.
            ("balls.wasm", ["drop"] * 10, " could not be fetched: the connection failed."),
            ("EGAVGA.DRV", 404, ": the server answered 404 Not Found."),
            ("balls.js", 503, " could not be loaded."),
        ]
        for plain, fault, said in cases:
            with self.subTest(file=plain, fault=fault):
                name = site_file(plain)
                self.server.clear()
                self.server.fail(name, *(fault if isinstance(fault, list) else [fault]))
                self.open()
                self.assertEqual(self.wait_failure(), name + said)
                self.assertTrue(self.shown("again"))
                self.assertIsNone(self.browser.evaluate("balls.status"))
                self.server.heal()
                self.click_again()
                self.wait_presents(2)
                self.assertIsNone(self.browser.evaluate("balls.failure"))
                # Only what failed was fetched again.
                for other in {"balls.wasm", "EGAVGA.DRV", "balls.js"} - {plain}:
                    self.assertEqual(self.server.asked(site_file(other)), 1, other)

    def test_a_fetch_that_never_answers_shows_loading_then_what_failed(self):
        name = site_file("balls.wasm")
        self.server.fail(name, "hang")
        script = self.browser.call("Page.addScriptToEvaluateOnNewDocument",
                                   source="window.balls = {loadTimeout: 2000};")["identifier"]
        try:
            self.open()
            self.browser.wait_for("!document.getElementById('loading').hidden", timeout=5)
            self.assertEqual(self.wait_failure(), f"{name} did not arrive within 2 s.")
            self.assertFalse(self.shown("loading"))
            self.click_again()
            self.wait_presents(2)
        finally:
            self.browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=script)

    def test_opened_as_a_file_it_says_how_to_serve_it(self):
        self.browser.navigate("file://" + os.path.join(SITE_DIR, "index.html"))
        failure = self.wait_failure()
        self.assertTrue(failure.startswith("Opened as a file"), failure)
        self.assertIn("python3 -m http.server", failure)
        self.assertEqual(self.browser.evaluate("document.getElementById('status').textContent"),
                         failure)

    def test_without_javascript_it_says_it_needs_it(self):
        self.browser.call("Emulation.setScriptExecutionDisabled", value=True)
        try:
            self.open()
            self.assertIn("This page runs the program with JavaScript, which is off",
                          self.browser.evaluate("document.body.innerText"))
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
            wasm = self.site_name(".wasm")
            with urllib.request.urlopen(address[1] + wasm) as answer:
                self.assertEqual(answer.headers.get_content_type(), "application/wasm")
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
