"""What the benchmark scripts share: the thresholds timed and the speed
targets (one place for both), their command line with the build folder and
the numbers read from that build, the plug-in's run in filterhost and its
timed run, read from its one-line JSON report, and the rewrite of the marked
part of a page. Importing it runs nothing."""
import argparse
import collections
import json
import os
import sys

from fendrel.build import defaults
from fendrel.command import fail, run

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


EVERY_PIXEL = -1  # below any comb measure: every odd pixel rebuilt

# A build folder and the filter's numbers as that build has them (from its
# plainframes --print-defaults): the default threshold, the largest comb
# measure (no pixel is above it, so every one passes through) and the
# slider's largest value.
Build = collections.namedtuple("Build", "folder default no_pixel slider_max")

# Time per frame as a ratio to a plain frame copy, at most: (clip lines,
# threshold, ratio), for the 32-bit DLL and the native form the dispatch
# picks; the threshold is named by its field of Build (every_pixel: -1).
COPY_TARGETS = [
    (1080, "default", 1.5),
    (1080, "every_pixel", 6.0),
    (576, "every_pixel", 6.0),
    (1080, "no_pixel", 1.2),
    (576, "no_pixel", 1.2),
]
# The 32-bit plug-in at the default threshold is at least this many times
# faster per frame than the fastest of FFmpeg's deinterlacers.
PEER_TARGET = 4.0
# The frei0r plug-in inside FFmpeg: the same factor over these peers, and its
# own cost there at most this many times FFmpeg's copy of the frame.
FREI0R_PEERS = ("bwdif", "w3fdif", "yadif", "estdif")
FREI0R_COPY_TARGET = 1.5


def threshold(build, name):
    """The threshold a target names (a field of Build, or every_pixel)."""
    return EVERY_PIXEL if name == "every_pixel" else getattr(build, name)


def thresholds(build):
    """The thresholds timed: the default, every pixel rebuilt, none."""
    return build.default, EVERY_PIXEL, build.no_pixel


def read_build(folder):
    """The Build of a build folder; one without plainframes ends the script."""
    numbers = defaults(folder)
    return Build(os.path.abspath(folder), numbers["default_threshold"], numbers["largest_comb"],
                 numbers["slider_max"])


def arguments(program, description, extra=None):
    """The command line of a benchmark script (program), the one place that
    reads the build folder: an optional BUILD_DIR (default build, as
    scripts/test builds it) and what extra(parser) adds; --help prints
    description and needs no build. Gives the parsed arguments, their build
    a Build."""
    parser = argparse.ArgumentParser(prog=program, description=description,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build"), metavar="BUILD_DIR",
                        help="the build folder, as scripts/test builds it (default: build)")
    if extra:
        extra(parser)
    args = parser.parse_args()
    args.build = read_build(args.build)
    return args


def run_filterhost(build, side, threshold, size, clip, out, *options):
    """Runs the side's DLL (win32 or win64) of the build (a Build) over the clip in filterhost under
    Wine and gives its stdout. Its stderr is passed on but for the progress
    lines; a failure ends the script with it."""
    exe = os.path.join(build.folder, side, "tools", "filterhost", "filterhost.exe")
    dll = os.path.join(build.folder, side, "plugin", "fendrel.vdf")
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
