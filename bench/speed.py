"""What the benchmark scripts share: the thresholds timed and the speed
targets (one place for both), their build folder argument, the plug-in's run
in filterhost and its timed run, read from its one-line JSON report, and the
rewrite of the marked part of a page."""
import argparse
import json
import os
import re
import subprocess
import sys

from fendrel.command import fail, run

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def kernel_number(key):
    """The number the built plainframes prints under key with
    --print-defaults: the C++ constant itself. The build is $BUILD_DIR
    (default build, as scripts/test builds it)."""
    program = os.path.join(ROOT, os.environ.get("BUILD_DIR", "build"), "tools", "plainframes", "plainframes")
    try:
        out = subprocess.run([program, "--print-defaults"], capture_output=True, text=True, check=True).stdout
        return int(json.loads(out)[key])
    except (OSError, subprocess.CalledProcessError, ValueError, KeyError) as e:
        fail(f"cannot read {key} from {program} --print-defaults (build it first): {e}")


DEFAULT = kernel_number("default_threshold")
EVERY_PIXEL = -1  # below any comb measure: every odd pixel rebuilt
# The largest comb measure: no pixel is above it, so every one passes through.
NO_PIXEL = kernel_number("largest_comb")
THRESHOLDS = (DEFAULT, EVERY_PIXEL, NO_PIXEL)

# Time per frame as a ratio to a plain frame copy, at most: (clip lines,
# threshold, ratio), for the 32-bit DLL and the native form the dispatch picks.
COPY_TARGETS = [
    (1080, DEFAULT, 1.5),
    (1080, EVERY_PIXEL, 6.0),
    (576, EVERY_PIXEL, 6.0),
    (1080, NO_PIXEL, 1.2),
    (576, NO_PIXEL, 1.2),
]
# The 32-bit plug-in at the default threshold is at least this many times
# faster per frame than the fastest of FFmpeg's deinterlacers.
PEER_TARGET = 4.0
# The frei0r plug-in inside FFmpeg: the same factor over these peers, and its
# own cost there at most this many times FFmpeg's copy of the frame.
FREI0R_PEERS = ("bwdif", "w3fdif", "yadif", "estdif")
FREI0R_COPY_TARGET = 1.5


def build_folder(program, description):
    """The build folder that bench/compare and bench/quality (program) take
    (BUILD_DIR, default build), as an absolute path; --help prints
    description."""
    parser = argparse.ArgumentParser(prog=program, description=description,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"), metavar="BUILD_DIR",
                        help="the build folder, as scripts/test builds it (default: build)")
    return os.path.abspath(parser.parse_args().build)


def run_filterhost(build, side, threshold, size, clip, out, *options):
    """Runs the side's DLL (win32 or win64) over the clip in filterhost under
    Wine and gives its stdout. Its stderr is passed on but for the progress
    lines; a failure ends the script with it."""
    exe = os.path.join(build, side, "tools", "filterhost", "filterhost.exe")
    dll = os.path.join(build, side, "plugin", "fendrel.vdf")
    stdout, stderr = run([os.path.join(ROOT, "cmake", "wine-run"), exe, *options, "--config", f"Config({threshold})",
                          dll, size, clip, out], drop=r"frame \d")
    sys.stderr.write(stderr)
    return stdout


def filterhost_bench(build, side, size, threshold, clip, repeat):
    """One filterhost --bench run of the side's DLL over the clip: its JSON
    report (filter_ms, copy_ms, ratio and their best_ forms)."""
    out_path = os.path.join(os.path.dirname(clip), f"bench-out-{side}.bgra")
    out = run_filterhost(build, side, threshold, size, clip, out_path,
                         "--bench", "--bench-format", "json", "--repeat", str(repeat))
    os.remove(out_path)
    lines = [line for line in out.splitlines() if line.startswith("{")]
    if len(lines) != 1:
        fail(f"no JSON report from filterhost ({side}):\n{out}")
    return json.loads(lines[0])


BEGIN = "<!-- bench/compare: begin -->"
END = "<!-- bench/compare: end -->"


def replace_marked(text, section, begin=BEGIN, end=END):
    """text with what lies between the begin and end lines replaced by
    section; the marked part is added at the end where text has none."""
    lines = text.splitlines(keepends=True)
    marks = [i for i, line in enumerate(lines) if line.strip() in (begin, end)]
    body = section if section.endswith("\n") else section + "\n"
    if (len(marks) == 2 and lines[marks[0]].strip() == begin and lines[marks[1]].strip() == end):
        return "".join(lines[:marks[0] + 1]) + body + "".join(lines[marks[1]:])
    if marks:
        fail(f"the lines {begin} and {end} must stand once each, in that order")
    lead = text if not text or text.endswith("\n") else text + "\n"
    return lead + ("\n" if lead else "") + begin + "\n" + body + end + "\n"


def rewrite_marked(path, section, begin=BEGIN, end=END):
    """Rewrites the marked part of the file at path (made where missing)."""
    old = open(path).read() if os.path.isfile(path) else ""
    with open(path, "w") as page:
        page.write(replace_marked(old, section, begin, end))
