"""Serves the folder to publish for a look at the page: make web-run.

    serve.py FOLDER HOST PORT

HOST 127.0.0.1 keeps it on this machine, 0.0.0.0 (or an address of this machine) shares it on
the network; PORT 0 takes a free one. It prints the page's address, or one line saying why it
cannot serve, and serves until Ctrl+C. Files go out as they are, .wasm as application/wasm,
and every answer may be kept no longer than it takes to look again (a page rebuilt is seen at
the next load)."""
import functools
import http.server
import os
import socket
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".svg": "image/svg+xml"}

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        pass


def reachable_address():
    """This machine's address on the network its default route leads to (nothing is sent)."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        try:
            s.connect(("192.0.2.1", 9))
            return s.getsockname()[0]
        except OSError:
            return socket.gethostname()


def main(folder, host, port):
    if not os.path.isfile(os.path.join(folder, "index.html")):
        sys.exit(f"make web-run: no page in {folder}")
    handler = functools.partial(Handler, directory=folder)
    try:
        server = http.server.ThreadingHTTPServer((host, int(port)), handler)
    except OSError as e:
        what = "is taken" if e.errno == 98 else f"cannot be used ({e.strerror})"
        sys.exit(f"make web-run: port {port} on {host} {what}: choose another with PORT=")
    shown = reachable_address() if host in ("0.0.0.0", "") else host
    print(f"The page: http://{shown}:{server.server_address[1]}/  (Ctrl+C stops the server)",
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
