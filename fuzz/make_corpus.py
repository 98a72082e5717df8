#!/usr/bin/env python3
"""Writes the fuzz corpus from a generated driver file.

usage: make_corpus.py BUILD/EGAVGA.DRV fuzz/corpus

The corpus is the valid file, a one-mode file cut from it, and damaged variants: each
stops the parser at a different check.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
import driverfile  # noqa: E402  (the tests' own description of the layout)


def main() -> None:
    source, out = sys.argv[1], sys.argv[2]
    with open(source, "rb") as f:
        data = f.read()
    records = driverfile.records(data)
    first = records[0]
    zero_width = bytes(first[:2]) + b"\0\0" + bytes(first[4:])
    files = {
        "valid.drv": data,
        "one_mode.drv": driverfile.assemble(records[:1]),
        "truncated.drv": data[:-7],
        "bad_crc.drv": data[:-1] + bytes([data[-1] ^ 0x01]),
        "bad_signature.drv": driverfile.seal(b"GDRV\n\r" + data[6:-4]),
        "zero_width.drv": driverfile.assemble([zero_width] + records[1:]),
        "duplicate_mode.drv": driverfile.assemble(records[:1] * 2),
        "no_modes.drv": driverfile.assemble([]),
    }
    os.makedirs(out, exist_ok=True)
    for name, content in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    main()
