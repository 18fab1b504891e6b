"""Checks the one JSON line of a filterhost --bench --bench-format json
report: the frame size, frame count and repeat it was run with, and every
time a number.

    python3 bench_report.py REPORT WIDTH HEIGHT FRAMES REPEAT
"""
import json
import sys


def main():
    path = sys.argv[1]
    width, height, frames, repeat = map(int, sys.argv[2:6])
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
    main()
