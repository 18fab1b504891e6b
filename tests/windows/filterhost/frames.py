"""Test material for the filterhost tests.

    frames.py clip OUT WIDTH HEIGHT COUNT SEED   raw BGRA frames woven from two
                                                 moments, with smooth parts and noise
    frames.py pe OUT MACHINE                     the headers of a PE file for MACHINE
                                                 (i386 or amd64), nothing after them
    frames.py bench-json REPORT W H FRAMES REPEAT  checks the one JSON line of a
                                                 filterhost --bench report
"""
import json
import random
import struct
import sys


def clip(path, width, height, count, seed):
    # Each row comes from the moment of its field, so a moving bar combs
    # between the rows; the gradient stays below most thresholds and the
    # noisy band goes above them.
    rng = random.Random(seed)
    out = bytearray()
    for f in range(count):
        for y in range(height):
            moment = 2 * f + (y & 1)
            bar = (5 * moment) % max(width, 1)
            for x in range(width):
                level = (3 * x + 2 * y + 7 * f) & 0xFF
                if bar <= x < bar + 4:
                    level = 230
                if y % 5 == 3:
                    level = rng.randrange(256)
                out += bytes((level, (level + 40 * (y & 1)) & 0xFF, (255 - level) & 0xFF, rng.randrange(256)))
    open(path, "wb").write(out)


def pe(path, machine):
    code = {"i386": 0x14C, "amd64": 0x8664}[machine]
    header = bytearray(64)
    header[0:2] = b"MZ"
    header[60:64] = struct.pack("<I", 64)
    open(path, "wb").write(bytes(header) + b"PE\0\0" + struct.pack("<H", code) + bytes(18))


def bench_json(path, width, height, frames, repeat):
    lines = [line for line in open(path) if line.startswith("{")]
    if len(lines) != 1:
        sys.exit(f"{path}: {len(lines)} JSON lines, expected one")
    r = json.loads(lines[0])
    want = {"width": width, "height": height, "frames": frames, "repeat": repeat}
    if any(r.get(k) != v for k, v in want.items()):
        sys.exit(f"{path}: {r} does not say {want}")
    times = ("filter_ms", "copy_ms", "ratio", "best_filter_ms", "best_copy_ms", "best_ratio")
    # A tiny frame's copy may take less than the clock's tick: zero is a time.
    if not all(isinstance(r.get(k), float) and r[k] >= 0 for k in times):
        sys.exit(f"{path}: {r} lacks a time")


if __name__ == "__main__":
    kind, args = sys.argv[1], sys.argv[2:]
    if kind == "clip":
        clip(args[0], *map(int, args[1:5]))
    elif kind == "bench-json":
        bench_json(args[0], *map(int, args[1:5]))
    elif kind == "pe":
        pe(args[0], args[1])
    else:
        sys.exit(f"frames.py: unknown kind {kind}")
