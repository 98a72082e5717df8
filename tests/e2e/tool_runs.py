"""What the tools' fault tests share: running a tool, the commands that write a file, what a
tool maps as it starts, and the case that checks a failure's one line."""

import os
import resource
import subprocess
import unittest

from harness import BUILD_DIR, DRIVER, DRIVER_SOURCE, HANG, MKDRIVER, MKICON, TRACE

OPENKILL = os.path.join(BUILD_DIR, "openkill.so")
NO_ROOM = "No space left on device"
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
SANITIZER = "Sanitizer|runtime error:"

with open(DRIVER, "rb") as _f:
    GOOD_DRIVER = _f.read()


def run_tool(command, cwd, **kwargs):
    """One run of a tool: (status, stdout, stderr); a run that takes HANG seconds is a hang."""
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    result = subprocess.run(command, cwd=cwd, stderr=subprocess.PIPE, timeout=HANG, **kwargs)
    return result.returncode, result.stdout, result.stderr.decode(errors="replace")


def load_span(path):
    """The address space the loadable segments of the 64-bit ELF file `path` cover, in bytes,
    page by page."""
    with open(path, "rb") as f:
        header = f.read(64)
        phoff = int.from_bytes(header[0x20:0x28], "little")
        size, count = (int.from_bytes(header[k:k + 2], "little") for k in (0x36, 0x38))
        f.seek(phoff)
        table = f.read(size * count)
    page = resource.getpagesize()
    total = 0
    for k in range(count):
        entry = table[k * size:(k + 1) * size]
        if int.from_bytes(entry[0:4], "little") == 1:  # PT_LOAD
            vaddr = int.from_bytes(entry[0x10:0x18], "little")
            memsz = int.from_bytes(entry[0x28:0x30], "little")
            total += (vaddr + memsz + page - 1) // page * page - vaddr // page * page
    return total


def image_size(program):
    """What the system maps before a program's first instruction: its loadable segments and
    those of its interpreter and the libraries it needs, as ldd lists them, in bytes."""
    listed = subprocess.run(["ldd", program], capture_output=True, text=True, timeout=HANG)
    paths = [word for word in listed.stdout.split() if word.startswith("/")]
    return load_span(program) + sum(load_span(p) for p in paths)


def commands(target):
    """Each tool writing `target`, and what the start of a good result is."""
    return [("balls-trace", [TRACE, "--frames", "2", "--screen", target], PNG_SIGNATURE),
            ("balls-trace --gif", [TRACE, "--frames", "2", "--gif", target],
             b"GIF89a" + (640).to_bytes(2, "little")),
            ("mkdriver", [MKDRIVER, DRIVER_SOURCE, target], GOOD_DRIVER[:8]),
            ("mkicon", [MKICON, "png", "16", target], PNG_SIGNATURE)]


def preloaded_tool_env():
    """The environment for a tool with openkill.so loaded."""
    env = dict(os.environ, LD_PRELOAD=OPENKILL)
    if "ASAN_OPTIONS" in env:  # the sanitizer's library is not the first loaded
        env["ASAN_OPTIONS"] += ":verify_asan_link_order=0"
    return env


def write(path, content):
    with open(path, "w") as f:
        f.write(content)


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def holds_a_file_in(pid, folder):
    """True while the process `pid` holds a file open in `folder`: a tool's new file, which
    has no name while it is written."""
    prefix = os.path.realpath(folder) + "/"
    try:
        links = [os.readlink(f"/proc/{pid}/fd/{fd}") for fd in os.listdir(f"/proc/{pid}/fd")]
    except OSError:
        return False
    return any(link.startswith(prefix) for link in links)


class ToolCase(unittest.TestCase):
    def assert_one_line(self, stderr, *parts):
        self.assertEqual(stderr.count("\n"), 1, stderr)
        self.assertTrue(stderr.endswith("\n"), stderr)
        for part in parts:
            self.assertIn(part, stderr)
        self.assertNotRegex(stderr, SANITIZER)
