"""Faults in the driver file, tried on the real process: a damaged or strange "EGAVGA.DRV".
Each must end the way the program promises: the failure line, its exit status, and nothing
touched that the program does not own.

Cases that need root (an unprivileged user to drop to) are skipped with their reason where the
machine does not offer it.

BALLS_FAULT_FLIPS=byte tries one bit per byte of the driver file (the bit position rotating
with the byte) instead of every bit: for the slow sanitizer build.
"""
import os
import signal
import socket
import struct
import sys

import driverfile
from fault_runs import NOT_FOUND, SANITIZER, check_graphics_failure, in_parallel, run, start
from harness import DRIVER, FRAME_SECONDS, ScratchDir, UnderX, listing, main

INVALID = "Invalid device driver file (EGAVGA.DRV)"
INVALID_MODE = "Invalid graphics mode for selected driver"

with open(DRIVER, "rb") as _f:
    GOOD_DRIVER = _f.read()


def vga_default_index(records):
    return next(i for i, r in enumerate(records) if r[0] == 9 and r[1] == 2)


def with_default_mode(**fields):
    """The good file with fields of the VGA default mode record changed, checksum right."""
    offsets = {"adapter": (0, "<B"), "number": (1, "<B"), "width": (2, "<H"),
               "height": (4, "<H"), "colours": (6, "<H"), "aspect": (8, "<H"),
               "reserved": (10, "<H")}
    records = driverfile.records(GOOD_DRIVER)
    record = records[vga_default_index(records)]
    for name, value in fields.items():
        if name == "palette":
            record[12 + 3 * value[0]:15 + 3 * value[0]] = bytes(value[1])
            continue
        offset, form = offsets[name]
        struct.pack_into(form, record, offset, value & (0xFF if form == "<B" else 0xFFFF))
    return driverfile.assemble(records)


# Directory entries under the driver file's name that are not a driver file.
def unreadable(path):
    with open(path, "wb") as f:
        f.write(GOOD_DRIVER)
    os.chmod(path, 0o000)


def fifo(path):  # no writer: opening it must not wait for one
    os.mkfifo(path)


def fifo_with_writer(path):
    os.mkfifo(path)


def unix_socket(path):
    with socket.socket(socket.AF_UNIX) as s:
        s.bind(path)


def sparse_gibibyte(path):  # refused by its size, never read
    with open(path, "wb") as f:
        f.truncate(1 << 30)


def link_to(target):
    def make(path):
        os.symlink(target, path)
    make.__name__ = "link to " + target
    return make

# Each entry, the failure it gives, and whether the program must run as an unprivileged user
# (root reads any file).
NOT_A_DRIVER_FILE = [
    (unreadable, NOT_FOUND, True),
    (link_to("nowhere.drv"), NOT_FOUND, False),
    (link_to("EGAVGA.DRV"), NOT_FOUND, False),  # a loop of links
    (fifo, INVALID, False),
    (fifo_with_writer, INVALID, False),
    (unix_socket, NOT_FOUND, False),  # a socket cannot be opened
    (link_to("/dev/null"), INVALID, False),
    (link_to("/dev/zero"), INVALID, False),
    (link_to("/dev/urandom"), INVALID, False),
    (sparse_gibibyte, INVALID, False),
    # A file whose size says 0 but that has content: noticed, not trusted.
    (link_to("/proc/self/status"), INVALID, False),
    # Opens, then fails to read.
    (link_to("/proc/self/mem"), NOT_FOUND, False),
]


class DriverFile(UnderX):
    """InitGraph reads "EGAVGA.DRV" in the current directory. Whatever stands there, the run
    ends with the failure line and its status, creates no "log.txt" and touches nothing."""

    seconds = []  # how long each run took, for the summary at the end

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        if cls.seconds:
            ordered = sorted(cls.seconds)
            print(f"  {len(ordered)} runs over damaged driver files: median "
                  f"{ordered[len(ordered) // 2]:.3f} s, slowest {ordered[-1]:.3f} s",
                  file=sys.stderr, flush=True)

    def try_driver(self, content, text):
        """Runs the program over a driver file of `content`; None when it ends as it must."""
        with ScratchDir(driver=False) as scratch:
            with open(scratch.file("EGAVGA.DRV"), "wb") as f:
                f.write(content)
            before = listing(scratch.path)
            outcome = run(scratch.path, self.env)
            if outcome is not None:
                self.seconds.append(outcome.seconds)
            problem = check_graphics_failure(outcome, text)
            if problem is None and listing(scratch.path) != before:
                problem = f"directory changed: {listing(scratch.path)}"
            if problem is None and SANITIZER.search(outcome.stderr):
                problem = f"sanitizer: {outcome.stderr!r}"
            return problem

    def test_not_a_regular_readable_file(self):
        """Every kind of directory entry that is not a driver file. Missing and a directory
        are among the start-up tests."""
        for prepare, text, unprivileged in NOT_A_DRIVER_FILE:
            with self.subTest(prepare.__name__), ScratchDir(driver=False) as scratch:
                path = scratch.file("EGAVGA.DRV")
                prepare(path)
                writer = None
                if prepare is fifo_with_writer:
                    writer = os.open(path, os.O_RDWR | os.O_NONBLOCK)
                before = listing(scratch.path)
                try:
                    outcome = run(scratch.path, self.env, unprivileged=unprivileged)
                finally:
                    if writer is not None:
                        os.close(writer)
                self.assertIsNone(check_graphics_failure(outcome, text))
                self.seconds.append(outcome.seconds)
                self.assertEqual(listing(scratch.path), before)
                self.assertNotRegex(outcome.stderr, SANITIZER)
                # Refused by its size or kind: the 1 GiB of zeros never came into memory.
                self.assertLess(outcome.maxrss_kib, 256 * 1024, prepare.__name__)

    def test_every_truncation(self):
        failures = in_parallel(lambda n: self.try_driver(GOOD_DRIVER[:n], INVALID),
                               list(range(len(GOOD_DRIVER))))
        self.assertEqual(failures[:5], [], f"{len(failures)} lengths fail")

    def test_every_bit_flip(self):
        if os.environ.get("BALLS_FAULT_FLIPS") == "byte":
            flips = [(i, i % 8) for i in range(len(GOOD_DRIVER))]
        else:
            flips = [(i, bit) for i in range(len(GOOD_DRIVER)) for bit in range(8)]

        def flipped(flip):
            content = bytearray(GOOD_DRIVER)
            content[flip[0]] ^= 1 << flip[1]
            return self.try_driver(bytes(content), INVALID)

        failures = in_parallel(flipped, flips)
        self.assertEqual(failures[:5], [], f"{len(failures)} of {len(flips)} flips fail")

    def test_right_checksum_over_wrong_values(self):
        records = driverfile.records(GOOD_DRIVER)
        default = vga_default_index(records)
        # The files below are built right but for the one value: the good file comes out of
        # the same builder byte for byte, and a changed value in range is taken.
        self.assertEqual(driverfile.assemble(records), GOOD_DRIVER)
        self.assertEqual(with_default_mode(aspect=10000), GOOD_DRIVER)
        with ScratchDir(driver=False) as scratch:
            with open(scratch.file("EGAVGA.DRV"), "wb") as f:
                f.write(with_default_mode(aspect=12000, width=320))
            with start(scratch.path, self.env) as program:
                self.assertIsNone(program.wait_end(2 * FRAME_SECONDS), "ended at once")
                program.proc.send_signal(signal.SIGTERM)
                self.assertEqual(program.end().status, 0)

        cases = {
            "width 0": with_default_mode(width=0),
            "height 0": with_default_mode(height=0),
            "width 4097": with_default_mode(width=4097),
            "height 4097": with_default_mode(height=4097),
            "width 100000 in 16 bits": with_default_mode(width=100000),
            "height 100000 in 16 bits": with_default_mode(height=100000),
            "width 65535": with_default_mode(width=65535),
            "300 colours": with_default_mode(colours=300),
            "0 colours": with_default_mode(colours=0),
            "1 colour": with_default_mode(colours=1),
            "17 colours": with_default_mode(colours=17),
            "aspect 0": with_default_mode(aspect=0),
            "aspect 999": with_default_mode(aspect=999),
            "aspect 40001": with_default_mode(aspect=40001),
            "aspect 65535": with_default_mode(aspect=65535),
            "unknown adapter": with_default_mode(adapter=200),
            "mode number 16": with_default_mode(number=16),
            "record's reserved field set": with_default_mode(reserved=1),
            "palette entry past the colours": with_default_mode(colours=4,
                                                                palette=(15, b"\xff\xff\xff")),
            "the default mode twice": driverfile.assemble(records + [records[default]]),
            "no modes": driverfile.assemble([]),
            "33 modes": driverfile.assemble(
                [bytes([9, n % 16]) + bytes(records[default][2:]) for n in range(33)]),
            "count one short": driverfile.assemble(records, count=len(records) - 1),
            "count one over": driverfile.assemble(records, count=len(records) + 1),
            "count 65535": driverfile.assemble(records, count=65535),
            "version 0": driverfile.assemble(records, version=0),
            "version 2": driverfile.assemble(records, version=2),
            "header's reserved field set": driverfile.assemble(records, reserved=1 << 24),
            "another signature": driverfile.assemble(records, signature=b"GDRV\n\r\x1a\n"),
            "a zero checksum": GOOD_DRIVER[:-4] + b"\0\0\0\0",
            "the good file twice": GOOD_DRIVER + GOOD_DRIVER,
        }
        for name, content in cases.items():
            with self.subTest(name):
                self.assertIsNone(self.try_driver(content, INVALID))

    def test_valid_file_without_the_default_mode(self):
        records = driverfile.records(GOOD_DRIVER)
        del records[vga_default_index(records)]
        self.assertIsNone(self.try_driver(driverfile.assemble(records), INVALID_MODE))

if __name__ == "__main__":
    main()
