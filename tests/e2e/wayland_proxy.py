"""A Wayland proxy for the fault tests: it sits on a socket of its own in a compositor's runtime
folder and passes every message and descriptor between a client and the compositor, keeping
track of which object is which interface, so that a test can rewrite an event on its way to
the client (a keymap of another size, a configure of another size) or end the connection with
a protocol error of its own.

    with WaylandProxy(sway, tamper) as proxy:
        run = WaylandRun(sway, wait=False, WAYLAND_DISPLAY=proxy.socket)

`tamper(interface, opcode, message, fds)` sees each event (the whole message, header included,
as a bytearray, and the descriptors that came with it or before it, in order) and returns the
message and descriptors to pass on, or raises ProtocolError to end the connection there. The
compositor sees the proxy as its client: find the program's window by its app id, not its
process."""
import os
import select
import socket
import struct
import threading

MAX_FDS = 28  # what one message of the client library carries at most
HEADER = struct.Struct("=IHH")  # object id, opcode, size

# Requests that make an object whose id is the message's first argument: (interface, opcode)
# -> the new object's interface. wl_registry.bind names its interface itself.
NEW_OBJECTS = {
    ("wl_display", 1): "wl_registry",
    ("wl_compositor", 0): "wl_surface",
    ("wl_seat", 0): "wl_pointer",
    ("wl_seat", 1): "wl_keyboard",
    ("wl_shm", 0): "wl_shm_pool",
    ("wl_shm_pool", 0): "wl_buffer",
    ("xdg_wm_base", 2): "xdg_surface",
    ("xdg_surface", 1): "xdg_toplevel",
}


class ProtocolError(Exception):
    """Raised by a tamper: the client gets this protocol error instead of the event, on its
    newest object of `interface`, and its connection ends."""

    def __init__(self, interface, code):
        super().__init__(interface, code)
        self.interface = interface
        self.code = code


def wire_string(text):
    data = text.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


def pass_through(interface, opcode, message, fds):
    return message, fds


class Connection:
    """One client's connection: the client's socket, the compositor's, and the objects."""

    def __init__(self, client, upstream, tamper):
        self.client = client
        self.upstream = upstream
        self.tamper = tamper
        self.objects = {1: "wl_display"}
        self.pending = {client: bytearray(), upstream: bytearray()}
        self.fds = {client: [], upstream: []}
        self.error = None  # (interface, code, text) to end the connection with
        self.closed = False

    def ids_of(self, interface):
        return [i for i, name in self.objects.items() if name == interface]

    def request(self, message):
        object_id, opcode, _ = HEADER.unpack_from(message)
        interface = self.objects.get(object_id)
        if interface == "wl_registry" and opcode == 0:
            # bind: name, interface (a string), version, new id.
            length = struct.unpack_from("=I", message, 12)[0]
            name = bytes(message[16:16 + length - 1]).decode()
            self.objects[struct.unpack_from("=I", message, 16 + (length + 3) // 4 * 4 + 4)[0]] \
                = name
        elif (interface, opcode) in NEW_OBJECTS:
            self.objects[struct.unpack_from("=I", message, 8)[0]] = NEW_OBJECTS[interface, opcode]

    def carry(self, source):
        """Reads what `source` sent and passes on every whole message; False at its end."""
        try:
            data, fds, _, _ = socket.recv_fds(source, 65536, MAX_FDS)
        except OSError:
            return False
        if not data:
            for fd in fds:
                os.close(fd)
            return False
        buffer = self.pending[source]
        buffer += data
        queued = self.fds[source]
        queued += fds
        out = bytearray()
        while len(buffer) >= HEADER.size:
            size = HEADER.unpack_from(buffer)[2]
            if size < HEADER.size or len(buffer) < size:
                break
            message = bytearray(buffer[:size])
            del buffer[:size]
            if source is self.client:
                self.request(message)
            else:
                object_id, opcode, _ = HEADER.unpack_from(message)
                try:
                    message, queued[:] = self.tamper(self.objects.get(object_id), opcode,
                                                     message, list(queued))
                except ProtocolError as e:
                    self.error = (e.interface, e.code, "refused by the test")
                    break
            out += message
        sink = self.upstream if source is self.client else self.client
        if out or queued:
            socket.send_fds(sink, [bytes(out)], queued)
            for fd in queued:
                os.close(fd)
            queued.clear()
        return True

    def end_with_error(self):
        interface, code, text = self.error
        ids = self.ids_of(interface)
        body = struct.pack("=II", ids[-1] if ids else 1, code) + wire_string(text)
        message = HEADER.pack(1, 0, HEADER.size + len(body)) + body
        try:
            self.client.sendall(message)
        except OSError:
            pass
        self.close()

    def close(self):
        if not self.closed:
            self.closed = True
            for fd in self.fds[self.client] + self.fds[self.upstream]:
                os.close(fd)
            self.client.close()
            self.upstream.close()


class WaylandProxy:
    def __init__(self, compositor, tamper=pass_through):
        self.compositor = compositor
        self.tamper = tamper
        self.socket = "balls-proxy"
        self.path = os.path.join(compositor.runtime, self.socket)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        os.chmod(self.path, 0o777)  # the client may be another user
        self.listener.listen(4)
        self.connections = []
        self.lock = threading.Lock()
        self.stopping = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def upstream(self):
        conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        conn.connect(os.path.join(self.compositor.runtime, self.compositor.socket))
        return conn

    def serve(self):
        while not self.stopping:
            with self.lock:
                live = [c for c in self.connections if not c.closed]
                for c in live:
                    if c.error is not None:
                        c.end_with_error()
                live = [c for c in live if not c.closed]
            sockets = [self.listener] + [s for c in live for s in (c.client, c.upstream)]
            try:
                readable, _, _ = select.select(sockets, [], [], 0.02)
            except (OSError, ValueError):
                continue
            for s in readable:
                if s is self.listener:
                    client, _ = self.listener.accept()
                    with self.lock:
                        self.connections.append(Connection(client, self.upstream(),
                                                           self.tamper))
                    continue
                with self.lock:
                    conn = next((c for c in live if s in (c.client, c.upstream)), None)
                    if conn is not None and not conn.closed and not conn.carry(s):
                        conn.close()

    def has_object(self, interface):
        with self.lock:
            return any(c.ids_of(interface) for c in self.connections if not c.closed)

    def end_with_error(self, interface, code, text="refused by the test"):
        """Sends every client a protocol error on its newest object of `interface` (on the
        display itself when it has none), as a compositor does, and closes its connection."""
        with self.lock:
            for c in self.connections:
                c.error = (interface, code, text)

    def stop(self):
        self.stopping = True
        self.thread.join(5)
        with self.lock:
            for c in self.connections:
                c.close()
        self.listener.close()
        os.unlink(self.path)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
