"""A static web server for the page's tests and benchmarks: a folder served on 127.0.0.1 from a
thread of this process, on a port the system picks as free, with no caching, and the faults a
test asks for: a file answered once with an error, a connection dropped, a request that never
gets its answer, a file cut short or stopped halfway, a type of its own for an extension.
Python's standard library only."""
import functools
import http.server
import os
import threading


class StaticServer:
    """Serves `root`. `types` maps an extension (".wasm") to the Content-Type it is served
    with. fail(name, *faults) makes the next requests for a file of that name (the last part
    of the path; "" for a folder's index) meet those faults, one each: an HTTP status (503),
    "drop" (the connection closes with no answer), "hang" (no answer until the server stops),
    "cut" (the first half of the file, its length untold, then the connection closes),
    "stall" (that half, then nothing more until the server stops) or "late" (that half, then
    the rest once release() is called)."""

    def __init__(self, root, types=None):
        self.faults = {}
        self.requests = []
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.released = threading.Event()
        handler = functools.partial(_Handler, self, directory=root)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.types = {".wasm": "application/wasm", ".js": "text/javascript",
                      ".svg": "image/svg+xml", **(types or {})}
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path=""):
        return f"http://127.0.0.1:{self.port}/{path}"

    def fail(self, name, *faults):
        with self.lock:
            self.faults.setdefault(name, []).extend(faults)

    def heal(self):
        """No more faults."""
        with self.lock:
            self.faults.clear()

    def clear(self):
        with self.lock:
            self.faults.clear()
            self.requests.clear()
            self.released.clear()

    def release(self):
        """The rest of the files held back by "late"."""
        self.released.set()

    def asked(self, name):
        """How many requests for a file of that name came so far."""
        with self.lock:
            return sum(1 for path in self.requests if path == name)

    def _next_fault(self, name):
        with self.lock:
            self.requests.append(name)
            waiting = self.faults.get(name)
            return waiting.pop(0) if waiting else None

    def stop(self):
        self.stopping.set()
        self.httpd.shutdown()
        self.httpd.server_close()


class _Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, server, *args, **kwargs):
        self.static = server
        super().__init__(*args, **kwargs)

    def log_message(self, *args):
        pass

    def guess_type(self, path):
        return self.static.types.get(os.path.splitext(path)[1].lower()) or super().guess_type(path)

    def do_GET(self):
        name = self.path.split("?", 1)[0].rsplit("/", 1)[-1]
        fault = self.static._next_fault(name)
        if fault == "drop":
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if fault == "hang":
            self.static.stopping.wait(120)
            self.close_connection = True
            return
        if fault in ("cut", "stall", "late"):
            self.send_half(fault)
            return
        if fault is not None:
            self.send_error(int(fault))
            return
        super().do_GET()

    def send_half(self, fault):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        with open(path, "rb") as f:
            content = f.read()
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.end_headers()
        self.wfile.write(content[:len(content) // 2])
        self.wfile.flush()
        if fault == "stall":
            self.static.stopping.wait(120)
        elif fault == "late":
            self.static.released.wait(120)
            self.wfile.write(content[len(content) // 2:])
        self.close_connection = True

    def end_headers(self):
        # Every navigation loads the files again, as a first visit does.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()
