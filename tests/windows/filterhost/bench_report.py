"""Checks the one JSON line of a filterhost --bench --bench-format json
report: the frame size, frame count and repeat it was run with, the runs
each time was taken over, and every time a number above zero.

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
    if not isinstance(r.get("runs_per_time"), int) or r["runs_per_time"] < 1:
        sys.exit(f"{path}: {r} does not say the runs each time was taken over")
    times = ("filter_ms", "copy_ms", "ratio", "best_filter_ms", "best_copy_ms", "best_ratio")
    # A tiny frame's copy takes less than a step of the clock, so it is timed
    # over many runs in a row: no time is zero, and no ratio either.
    if not all(isinstance(r.get(k), float) and r[k] > 0 for k in times):
        sys.exit(f"{path}: {r} lacks a time above zero")


if __name__ == "__main__":
    main()
