"""Times the plug-in and FFmpeg's deinterlacers on the same 1080-line clip, in
one run, one thread each, and writes its tables into docs/speed.md and
docs/speed.png (a plot). Of docs/speed.md it rewrites only the lines between
"<!-- bench/compare: begin -->" and "<!-- bench/compare: end -->" (adding
them at the end where they are missing); the prose around them stays.

    bench/compare [BUILD_DIR]      (default: build, as scripts/test builds it)

The clip is testsrc2 woven into interlaced frames in BGRA (fendrel.clip),
converted by FFmpeg to the other formats (to 4:2:0 field by field). FFmpeg's
filters run on it twice, read raw so nothing is decoded: as planar YUV 4:2:0
(the format they usually work in) and as planar RGB (gbrp; kerndeint, which
has none, on packed BGRA), the format closest to the plug-in's 32-bit BGRA. Each pipeline is also
run with the null filter on the same input, and that time (the reading, the
frame handling and the null output) is subtracted. Each filter sends one frame
per frame. The plug-in runs in filterhost --bench under Wine on the same
frames as BGRA: its figure is the run proc's own best time per frame, next to
the best time of a plain frame copy. Every FFmpeg time is the best of a few
rounds, rounds interleaved across filters. Each table says whether the target
(bench/speed.py) holds on its format. A third table has the frei0r plug-in
fendrel.so inside FFmpeg (-vf frei0r=fendrel on raw BGRA, the null pipeline
subtracted like the peers') beside each peer on its best format and FFmpeg's
copy filter (a plain copy of each frame) on the same BGRA input.
Runs with Debian's python3 (its python3-matplotlib draws the plot).
"""
import os
import re

import speed
from fendrel import clip, deinterlacers, video
from fendrel.command import fail, run

ROOT = speed.ROOT
WIDTH, HEIGHT = 1920, 1080
SIZE = f"{WIDTH}x{HEIGHT}"
FRAMES = 40
# FFmpeg reads the clip this many times over, so that a pipeline's time is
# long enough beside -benchmark's millisecond clock and the noise of one run.
LOOPS = 10
ROUNDS = 3
ONE_THREAD = ["-threads", "1", "-filter_threads", "1", "-filter_complex_threads", "1"]

# The formats of the two tables: FFmpeg's filters' usual planar YUV 4:2:0
# (1.5 bytes per pixel), and the same picture as RGB, the closest to the
# plug-in's 32-bit BGRA.
FORMATS = [
    ("yuv420p", "planar YUV 4:2:0 (yuv420p, 1.5 bytes per pixel)"),
    ("gbrp", "RGB: planar RGB (gbrp, 3 bytes per pixel; kerndeint on bgra, 4 bytes)"),
]
# The FFmpeg pipelines timed: (name, -vf filter, the input format per table
# where it is not the table's own): the deinterlacers bench/quality.py scores,
# and kerndeint, which has no planar RGB and takes packed BGRA, the plug-in's
# own format (FFmpeg would otherwise insert a conversion into the timed
# pipeline). A row whose name starts with "fendrel" is drawn as the plug-in's.
PIPELINES = [(name, vf, {}) for name, vf in deinterlacers.FFMPEG.items()]
PIPELINES.append(("kerndeint", "kerndeint", {"gbrp": "bgra"}))
# The plug-in in filterhost under Wine: (name, side, threshold). The first is
# the one the others are measured against.
PLUGIN = [
    (f"fendrel win32, threshold {speed.DEFAULT}", "win32", speed.DEFAULT),
    (f"fendrel win64, threshold {speed.DEFAULT}", "win64", speed.DEFAULT),
    (f"fendrel win32, threshold {speed.EVERY_PIXEL}", "win32", speed.EVERY_PIXEL),
]


# fendrel.so inside FFmpeg, found through FREI0R_PATH in the build: its own
# BGRA, so FFmpeg converts nothing. FFmpeg's copy filter copies each frame into
# a new one: the plain frame copy its cost is measured against. A frei0r
# threshold of v is round(300 v): -0.01 rebuilds every pixel.
FREI0R = [
    (f"fendrel.so in FFmpeg, threshold {speed.DEFAULT}", "frei0r=fendrel"),
    ("fendrel.so in FFmpeg, threshold -3", "frei0r=fendrel:-0.01"),
]
FREI0R_COPY = "copy"


def pipeline_ms(best, fmt, vf):
    """A pipeline's time per frame less the null pipeline's on the same input."""
    return 1000.0 * (best[(fmt, vf)] - best[(fmt, "null")]) / (FRAMES * LOOPS)


def frei0r_section(best):
    """The plug-in in FFmpeg beside each peer on its best format: table lines and plot rows."""
    ours = pipeline_ms(best, "bgra", FREI0R[0][1])
    copy = pipeline_ms(best, "bgra", FREI0R_COPY)
    peers = []
    for name, vf, formats in PIPELINES:
        if name in speed.FREI0R_PEERS:
            fmt = min({formats.get(f, f) for f, _ in FORMATS}, key=lambda f: pipeline_ms(best, f, vf))
            peers.append((f"{name} ({fmt})", pipeline_ms(best, fmt, vf)))
    fastest_name, fastest = min(peers, key=lambda r: r[1])
    rows = [(name, pipeline_ms(best, "bgra", vf)) for name, vf in FREI0R]
    rows += [("copy filter in FFmpeg (bgra)", copy)] + peers
    factor, cost = fastest / ours, ours / copy
    lines = ["### fendrel.so inside FFmpeg", "",
             "The frei0r plug-in in FFmpeg (`-vf frei0r=fendrel`, one thread, raw BGRA in) beside FFmpeg's "
             "deinterlacers, each on the faster of its two formats above, and FFmpeg's `copy` filter on the "
             "same BGRA input; every figure is the pipeline's time per frame less the null pipeline's on its "
             "own input.", "",
             f"| pipeline | ms per frame | relative to {FREI0R[0][0]} |", "|---|---|---|"]
    for name, t in sorted(rows, key=lambda r: r[1]):
        lines.append(f"| {name} | {t:.2f} | {t / ours:.1f}x |")
    lines += ["", f"The fastest peer, {fastest_name}, takes {factor:.2f} times as long per frame as the plug-in "
              f"at threshold {speed.DEFAULT}: the {speed.PEER_TARGET:g}x target is "
              f"**{'met' if factor >= speed.PEER_TARGET else 'missed'}**. The plug-in's own cost in FFmpeg is "
              f"{cost:.2f} times the copy filter's: the {speed.FREI0R_COPY_TARGET:g}x target is "
              f"**{'met' if cost <= speed.FREI0R_COPY_TARGET else 'missed'}**.", ""]
    return lines, rows


def clip_path(clips, pix_fmt):
    return os.path.join(clips, f"testsrc2-{SIZE}-{FRAMES}.{pix_fmt}")


def made(path):
    return os.path.isfile(path) and os.path.getsize(path) > 0


def make_clips(clips):
    """The woven clip as raw BGRA, and the same frames in every other format used."""
    os.makedirs(clips, exist_ok=True)
    bgra = clip_path(clips, "bgra")
    if not made(bgra):
        clip.write_woven(bgra, clip.testsrc2(WIDTH, HEIGHT, 2 * FRAMES), WIDTH, HEIGHT)
    # The frames are interlaced: 4:2:0 is made field by field, as a camera makes it.
    for pix_fmt, convert in [("yuv420p", video.BGRA_TO_FIELDS), ("gbrp", "format=gbrp")]:
        path = clip_path(clips, pix_fmt)
        if not made(path):
            run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", SIZE, "-i", bgra,
                 "-vf", convert, "-f", "rawvideo", path])


def ffmpeg_seconds(clips, pix_fmt, vf):
    """Wall time of the whole pipeline, as ffmpeg -benchmark reports it."""
    stdout, stderr = run(["ffmpeg", "-hide_banner", "-nostdin", "-benchmark", *ONE_THREAD,
                          "-stream_loop", str(LOOPS - 1), "-f", "rawvideo", "-pix_fmt", pix_fmt, "-s", SIZE,
                          "-i", clip_path(clips, pix_fmt), "-vf", vf, "-f", "null", "-"])
    out = stdout + stderr
    if "auto_scale" in out or "auto-inserting" in out:
        fail(f"{vf} on {pix_fmt} needs a conversion; the figure would include it")
    return float(re.search(r"rtime=([0-9.]+)s", out).group(1))


def plugin_ms(build, clips, side, threshold):
    """The best (least) single times of the filter and of the copy."""
    r = speed.filterhost_bench(build, side, SIZE, threshold, clip_path(clips, "bgra"), 5)
    return r["best_filter_ms"], r["best_copy_ms"]


def main():
    build = speed.build_folder("bench/compare", __doc__)
    clips = os.path.join(build, "bench-clips")
    make_clips(clips)
    pipelines = set()  # (input format, filter string), null included for each input format
    for pix_fmt, _ in FORMATS:
        for name, vf, formats in PIPELINES:
            pipelines.add((formats.get(pix_fmt, pix_fmt), vf))
            pipelines.add((formats.get(pix_fmt, pix_fmt), "null"))
    os.environ["FREI0R_PATH"] = os.path.join(build, "frei0r")
    pipelines |= {("bgra", vf) for vf in [vf for _, vf in FREI0R] + [FREI0R_COPY, "null"]}
    best = {}
    copy = float("inf")
    for _ in range(ROUNDS):
        for key in sorted(pipelines):
            t = ffmpeg_seconds(clips, *key)
            best[key] = min(best.get(key, t), t)
        for name, side, threshold in PLUGIN:
            t, c = plugin_ms(build, clips, side, threshold)
            best[name] = min(best.get(name, t), t)
            copy = min(copy, c)
    ours = best[PLUGIN[0][0]]
    plugin_rows = [(name, best[name]) for name, _, _ in PLUGIN]

    lines = [
        f"One run of `bench/compare` on a {SIZE} interlaced clip of {FRAMES} frames (testsrc2 woven in "
        f"BGRA), read {LOOPS} times over by FFmpeg, one thread each, best of "
        f"{ROUNDS} rounds. FFmpeg's figures are per frame, with the same pipeline's time under the null "
        "filter on the same input subtracted (the reading of the raw input, the frame handling and the "
        "null output); each filter sends one frame per frame. The plug-in's figures are its run proc's "
        "own best time per frame on the same frames as 32-bit BGRA (4 bytes per pixel), in filterhost "
        f"under Wine. A plain copy of a BGRA frame in the same host (best time): {copy:.2f} ms.",
        "",
        f"The target: at its default threshold ({speed.DEFAULT}) the 32-bit plug-in is at least "
        f"{speed.PEER_TARGET:g} times faster per frame than the fastest of the FFmpeg deinterlacers.",
        "",
    ]
    plots = []
    for pix_fmt, title in FORMATS:
        rows = []
        for name, vf, formats in PIPELINES:
            fmt = formats.get(pix_fmt, pix_fmt)
            label = name if fmt == pix_fmt else f"{name} ({fmt})"
            rows.append((label, pipeline_ms(best, fmt, vf)))
        fastest_name, fastest = min(rows, key=lambda r: r[1])
        factor = fastest / ours
        verdict = "met" if factor >= speed.PEER_TARGET else "missed"
        rows += plugin_rows
        lines += [f"### Peers on {title}", "",
                  f"| filter | ms per frame | relative to {PLUGIN[0][0]} |", "|---|---|---|"]
        for name, ms in sorted(rows, key=lambda r: r[1]):
            lines.append(f"| {name} | {ms:.2f} | {ms / ours:.1f}x |")
        lines += ["", f"The fastest peer here, {fastest_name}, takes {factor:.2f} times as long per frame as the "
                  f"32-bit plug-in at threshold {speed.DEFAULT}: the {speed.PEER_TARGET:g}x target is **{verdict}** "
                  "on this format.", ""]
        plots.append((title, rows, True))
    frei0r_lines, frei0r_rows = frei0r_section(best)
    lines += frei0r_lines
    # Its own copy, FFmpeg's copy filter, is a bar of that panel.
    plots.append(("their best format, beside fendrel.so inside FFmpeg (bgra)", frei0r_rows, False))
    lines += ["![time per frame](speed.png)"]
    docs = os.path.join(ROOT, "docs")
    os.makedirs(docs, exist_ok=True)
    speed.rewrite_marked(os.path.join(docs, "speed.md"), "\n".join(lines))
    print("\n".join(lines))

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, axes = plt.subplots(len(plots), 1, figsize=(9, 3.6 * len(plots)))
    for ax, (title, rows, copy_line) in zip(axes, plots):
        ordered = sorted(rows, key=lambda r: r[1])
        colours = ["tab:orange" if n.startswith("fendrel") else "tab:blue" for n, _ in ordered]
        ax.barh([n for n, _ in ordered], [ms for _, ms in ordered], color=colours)
        if copy_line:
            ax.axvline(copy, color="black", linestyle="--",
                       label=f"plain BGRA frame copy in filterhost ({copy:.2f} ms)")
            ax.legend(loc="lower right", fontsize=8)
        ax.invert_yaxis()
        ax.set_xscale("log")
        ax.set_title(f"Peers on {title}", fontsize=10)
    axes[-1].set_xlabel(f"ms per {SIZE} frame, one thread, log scale (lower is faster)")
    fig.tight_layout()
    fig.savefig(os.path.join(docs, "speed.png"), dpi=100)


if __name__ == "__main__":
    main()
