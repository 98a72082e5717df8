"""The console tests' VM: Debian 12's kernel in qemu (TCG) with a DRM device, this machine's root
shared read-only over 9p, the guest session (guest.sh) driven through the serial console, the
screen taken from outside with QMP's screendump and keys typed with QMP's send-key.

Its files (the serial log, qemu's command and errors, the screens) go to the run folder it is
given, under the build folder."""
import json
import os
import socket
import subprocess
import threading
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
GUEST_SCRIPT = os.path.join(HERE, "guest.sh")


def connect_unix(path, deadline):
    """A connection to the socket qemu makes at `path`, once it is there."""
    while True:
        sock = socket.socket(socket.AF_UNIX)
        try:
            sock.connect(path)
            return sock
        except OSError:
            sock.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


class Qmp:
    """The QMP connection: one command at a time; events are set aside."""

    def __init__(self, path, deadline):
        self.sock = connect_unix(path, deadline)
        self.file = self.sock.makefile("rwb")
        json.loads(self.file.readline())  # the greeting
        self.command("qmp_capabilities")

    def command(self, name, **arguments):
        message = {"execute": name}
        if arguments:
            message["arguments"] = arguments
        self.file.write(json.dumps(message).encode() + b"\r\n")
        self.file.flush()
        while True:
            line = self.file.readline()
            if not line:
                raise RuntimeError(f"QMP closed during {name}")
            reply = json.loads(line)
            if "event" in reply:
                continue
            if "error" in reply:
                raise RuntimeError(f"QMP {name}: {reply['error']}")
            return reply.get("return")

    def close(self):
        self.sock.close()


class Serial:
    """The serial console, through one connection to its socket for the whole boot: a thread
    reads everything it says (into the log too) so that qemu never waits for a reader nor
    sends a byte again after a write that failed; commands go out through the same
    connection."""

    def __init__(self, log_path, socket_path, deadline):
        self.sock = connect_unix(socket_path, deadline)
        self.log = open(log_path, "wb")
        self.lock = threading.Lock()
        self.received = b""
        self.partial = b""
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        try:
            while chunk := self.sock.recv(65536):
                self.log.write(chunk)
                self.log.flush()
                with self.lock:
                    self.received += chunk
        except OSError:
            pass  # closed: qemu has ended

    def poll(self):
        with self.lock:
            data, self.received = self.received, b""
        *done, self.partial = (self.partial + data).split(b"\n")
        new = [d.decode("utf-8", "replace").rstrip("\r") for d in done]
        self.lines.extend(new)
        return new

    def write(self, data):
        self.sock.sendall(data)

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.reader.join(5)
        self.sock.close()
        self.log.close()


def gpu_device(gpu, size):
    """virtio: virtio-gpu-pci; std: the standard VGA (the bochs-drm driver)."""
    width, height = size
    if gpu == "virtio":
        return ["-device", f"virtio-gpu-pci,xres={width},yres={height}"]
    if gpu == "std":
        return ["-device", f"VGA,xres={width},yres={height},edid=on"]
    raise ValueError(gpu)


def qemu_command(arch, work, append, sockets, gpu, size, cpus, memory):
    """qemu's command line: the kernel and initramfs setup.sh made, this machine's root over 9p,
    the serial line and QMP on the sockets, the GPU."""
    serial_socket, _, qmp_path = sockets
    kernel = os.path.join(work, arch, "vmlinux" if arch == "amd64" else "vmlinuz")
    initrd = os.path.join(work, arch, "initrd.cpio.gz")
    if arch == "amd64":
        command = ["qemu-system-x86_64", "-M", "pc", "-cpu", "max"]
    else:
        command = ["qemu-system-aarch64", "-M", "virt", "-cpu", "cortex-a72"]
    command += ["-accel", "tcg,thread=multi", "-smp", str(cpus), "-m", str(memory),
                "-nodefaults", "-no-user-config", "-kernel", kernel, "-initrd", initrd,
                "-append", append, "-display", "none", "-no-reboot",
                "-chardev", f"socket,id=serial0,path={serial_socket},server=on,wait=off",
                "-serial", "chardev:serial0", "-qmp", f"unix:{qmp_path},server=on,wait=off",
                "-virtfs",
                "local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap"]
    command += gpu_device(gpu, size)
    if arch == "arm64":
        command += ["-device", "virtio-keyboard-pci"]
    return command


class Machine:
    """One boot of the VM, with the guest session waiting for commands once ready."""

    def __init__(self, work, arch, build, run, gpu="virtio", size=(1280, 800), cpus=2,
                 memory=1024, cpus_list=""):
        self.run = run
        os.makedirs(run, exist_ok=True)
        console = "ttyS0" if arch == "amd64" else "ttyAMA0"
        sockets = tuple(os.path.join(run, f) for f in ("serial.sock", "serial.log", "qmp.sock"))
        for f in sockets:
            if os.path.exists(f):
                os.unlink(f)
        # A held key repeats, as a real keyboard's does (the PC's keyboard port, emulated,
        # repeats none of its own; the virtio keyboard's repeats come from the kernel anyway).
        append = (f"console={console} loglevel=4 panic=-1 atkbd.softrepeat=1 "
                  f"RIG_CONSOLE={console} RIG_SCRIPT={GUEST_SCRIPT} RIG_BUILD={build}")
        command = qemu_command(arch, work, append, sockets, gpu, size, cpus, memory)
        with open(os.path.join(run, "qemu-command.txt"), "w") as f:
            f.write(" ".join(command) + "\n")
        self.errors = open(os.path.join(run, "qemu-stderr.txt"), "wb")
        launcher = ["taskset", "-c", cpus_list] if cpus_list else []
        self.proc = subprocess.Popen(launcher + command, stdin=subprocess.DEVNULL,
                                     stdout=self.errors, stderr=self.errors)
        self.serial = Serial(sockets[1], sockets[0], time.monotonic() + 30)
        self.qmp = Qmp(sockets[2], time.monotonic() + 30)
        self.shots = 0

    def wait_line(self, prefix, timeout, after=0):
        """The first serial line from index `after` on that starts with `prefix`, waiting up to
        `timeout` seconds; None when it did not come or qemu ended."""
        deadline = time.monotonic() + timeout
        while True:
            self.serial.poll()
            for line in self.serial.lines[after:]:
                if line.startswith(prefix):
                    return line
            if time.monotonic() > deadline or self.proc.poll() is not None:
                return None
            time.sleep(0.05)

    def send(self, command):
        """One command line to the guest session."""
        self.serial.write(command.encode() + b"\n")

    def screen(self):
        """The screen now, as an RGB image (kept in the run folder)."""
        path = os.path.join(self.run, f"screen-{self.shots:03d}.ppm")
        self.shots += 1
        self.qmp.command("screendump", filename=path)
        return Image.open(path).convert("RGB")

    def keys(self, *names):
        """Presses the keys (QMP's names) together, and lets them go."""
        self.qmp.command("send-key", keys=[{"type": "qcode", "data": k} for k in names])

    def key_events(self, down, *names):
        """Presses the keys in turn (`down`), or lets them go, and nothing more."""
        self.qmp.command("input-send-event", events=[
            {"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": k}}}
            for k in names])

    def stop(self, timeout=30):
        """Ends the session and qemu with it; stops qemu itself if it does not power off."""
        if self.proc.poll() is None:
            try:
                self.send("quit")
            except OSError:
                pass
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.qmp.close()
        self.serial.close()
        self.errors.close()
