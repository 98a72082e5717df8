#!/usr/bin/env python3
"""Writes the fuzz corpus from a generated driver file.

usage: make_corpus.py BUILD/EGAVGA.DRV fuzz/corpus

The corpus is the valid file, a one-mode file cut from it, and damaged variants: each
stops the parser at a different check.
"""
import os
import struct
import sys
import zlib

HEADER = 16
RECORD = 60


def sealed(body: bytes) -> bytes:
    return body + struct.pack("<I", zlib.crc32(body))


def with_count(data: bytes, records: list) -> bytes:
    head = data[:10] + struct.pack("<H", len(records)) + data[12:HEADER]
    return sealed(head + b"".join(records))


def main() -> None:
    source, out = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<H", data, 10)[0]
    records = [data[HEADER + i * RECORD:HEADER + (i + 1) * RECORD] for i in range(count)]
    first = bytearray(records[0])
    zero_width = bytes(first[:2]) + b"\0\0" + bytes(first[4:])
    files = {
        "valid.drv": data,
        "one_mode.drv": with_count(data, records[:1]),
        "truncated.drv": data[:-7],
        "bad_crc.drv": data[:-1] + bytes([data[-1] ^ 0x01]),
        "bad_signature.drv": sealed(b"GDRV\n\r" + data[6:-4]),
        "zero_width.drv": with_count(data, [zero_width] + records[1:]),
        "duplicate_mode.drv": with_count(data, records[:1] * 2),
        "no_modes.drv": with_count(data, []),
    }
    os.makedirs(out, exist_ok=True)
    for name, content in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    main()
