"""The driver file's layout (platform/graph/driver_file.h) for the tests and the fuzz corpus: its
mode records, and a file built around them with the checksum right."""
import struct
import zlib

HEADER = 16
RECORD = 60
SIGNATURE = b"GDRV\r\n\x1a\n"


def records(data):
    """The mode records of `data`, as many as its header counts, each a bytearray."""
    (count,) = struct.unpack_from("<H", data, 10)
    return [bytearray(data[HEADER + i * RECORD:HEADER + (i + 1) * RECORD]) for i in range(count)]


def seal(body):
    """`body` followed by its CRC-32, as the last four bytes of a driver file hold it."""
    body = bytes(body)
    return body + struct.pack("<I", zlib.crc32(body))


def assemble(mode_records, version=1, count=None, reserved=0, signature=SIGNATURE):
    """A driver file around `mode_records`; the header's fields can be set to anything."""
    head = signature + struct.pack("<HHI", version,
                                   len(mode_records) if count is None else count, reserved)
    return seal(head + b"".join(bytes(r) for r in mode_records))
