"""Times the plug-in and FFmpeg's deinterlacers on the same 1080-line clips, in
one run, one thread each, and writes its tables into docs/speed.md and
docs/speed.png (a plot). Of docs/speed.md it rewrites only the lines between
"<!-- bench/compare: begin -->" and "<!-- bench/compare: end -->" (adding
them at the end where they are missing); the prose around them stays.

    bench/compare [BUILD_DIR]      (default: build, as scripts/test builds it)

Two clips, every figure given for both: testsrc2 (graphics) and scipy's
photograph panned and turned a little each frame (natural footage, where
most pixels comb and go through the direction search), each woven into
interlaced frames in BGRA (fendrel.clip), converted by FFmpeg to the other
formats (to 4:2:0 field by field). FFmpeg's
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
from fendrel import clip, deinterlacers, picture, video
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


def plugin_runs(build):
    """The plug-in in filterhost under Wine: (name, side, threshold). The
    first is the one the others are measured against."""
    return [
        (f"fendrel win32, threshold {build.default}", "win32", build.default),
        (f"fendrel win64, threshold {build.default}", "win64", build.default),
        (f"fendrel win32, threshold {speed.EVERY_PIXEL}", "win32", speed.EVERY_PIXEL),
    ]


# A frei0r value below 0 is a threshold below 0 (value x the slider's
# largest value): every pixel rebuilt.
FREI0R_EVERY_PIXEL = -0.01


def frei0r_runs(build):
    """fendrel.so inside FFmpeg, found through FREI0R_PATH in the build: its
    own BGRA, so FFmpeg converts nothing: (name, -vf filter), the default
    first."""
    every = round(FREI0R_EVERY_PIXEL * build.slider_max)
    return [
        (f"fendrel.so in FFmpeg, threshold {build.default}", "frei0r=fendrel"),
        (f"fendrel.so in FFmpeg, threshold {every}", f"frei0r=fendrel:{FREI0R_EVERY_PIXEL}"),
    ]


# FFmpeg's copy filter copies each frame into a new one: the plain frame copy
# the frei0r plug-in's cost is measured against.
FREI0R_COPY = "copy"


# The two contents every figure is given for (name, what it is): graphics,
# whose flat areas and still parts let most pixels pass at the default
# threshold, and natural footage, where the comb of fine texture in motion
# sends most of them through the direction search.
CONTENTS = [("testsrc2", "testsrc2 (graphics)"), ("photo", "a panned photograph (natural)")]


def pipeline_ms(best, content, fmt, vf):
    """A pipeline's time per frame less the null pipeline's on the same input."""
    return 1000.0 * (best[(content, fmt, vf)] - best[(content, fmt, "null")]) / (FRAMES * LOOPS)


def content_header(first, relative):
    """The head of a table with a ms column and a relative column per content."""
    head = f"| {first} | " + " | ".join(f"{title}: ms per frame | relative to {relative}" for _, title in CONTENTS)
    return [head + " |", "|---|" + "---|---|" * len(CONTENTS)]


def content_rows(rows):
    """Table lines of rows (name, {content: ms}), sorted by the first
    content's time, relative to the first row's."""
    first = rows[0][1]
    lines = []
    for name, times in sorted(rows, key=lambda r: r[1][CONTENTS[0][0]]):
        cells = [f"{times[c]:.2f} | {times[c] / first[c]:.1f}x" for c, _ in CONTENTS]
        lines.append(f"| {name} | " + " | ".join(cells) + " |")
    return lines


def verdicts(factors, target, better):
    """Per content: the factor and whether the target holds there."""
    return "; ".join(f"on {title} {factors[c]:.2f} times, the {target:g}x target "
                     f"**{'met' if better(factors[c], target) else 'missed'}**" for c, title in CONTENTS)


def frei0r_section(build, best):
    """The plug-in in FFmpeg beside each peer on its best format: table lines and plot rows."""
    runs = frei0r_runs(build)
    rows = [(name, {c: pipeline_ms(best, c, "bgra", vf) for c, _ in CONTENTS}) for name, vf in runs]
    ours = rows[0][1]
    copy = {c: pipeline_ms(best, c, "bgra", FREI0R_COPY) for c, _ in CONTENTS}
    peers = []
    for name, vf, formats in PIPELINES:
        if name in speed.FREI0R_PEERS:
            # The faster of its two formats on the first content, for both.
            fmt = min({formats.get(f, f) for f, _ in FORMATS},
                      key=lambda f: pipeline_ms(best, CONTENTS[0][0], f, vf))
            peers.append((f"{name} ({fmt})", {c: pipeline_ms(best, c, fmt, vf) for c, _ in CONTENTS}))
    fastest = {c: min(p[1][c] for p in peers) for c, _ in CONTENTS}
    rows += [("copy filter in FFmpeg (bgra)", copy)] + peers
    lines = ["### fendrel.so inside FFmpeg", "",
             "The frei0r plug-in in FFmpeg (`-vf frei0r=fendrel`, one thread, raw BGRA in) beside FFmpeg's "
             "deinterlacers, each on the faster of its two formats above, and FFmpeg's `copy` filter on the "
             "same BGRA input; every figure is the pipeline's time per frame less the null pipeline's on its "
             "own input.", ""]
    lines += content_header("pipeline", runs[0][0]) + content_rows(rows)
    lines += ["", f"The fastest peer takes, per frame, as long as the plug-in at threshold {build.default} times: "
              + verdicts({c: fastest[c] / ours[c] for c, _ in CONTENTS}, speed.PEER_TARGET, float.__ge__)
              + ". The plug-in's own cost in FFmpeg is the copy filter's times: "
              + verdicts({c: ours[c] / copy[c] for c, _ in CONTENTS}, speed.FREI0R_COPY_TARGET, float.__le__)
              + ".", ""]
    return lines, rows


def clip_path(clips, content, pix_fmt):
    return os.path.join(clips, f"{content}-{SIZE}-{FRAMES}.{pix_fmt}")


def made(path):
    return os.path.isfile(path) and os.path.getsize(path) > 0


def progressive_frames(content):
    """The content's 2 x FRAMES progressive frames, one at a time, as bytes."""
    if content == "testsrc2":
        return clip.testsrc2(WIDTH, HEIGHT, 2 * FRAMES)
    frames = picture.panned_photograph_frames(WIDTH, HEIGHT, 2 * FRAMES, picture.photo_scale(HEIGHT))
    return (f.tobytes() for f in frames)


def make_clips(clips):
    """Each content's woven clip as raw BGRA, and the same frames in every other format used."""
    os.makedirs(clips, exist_ok=True)
    for content, _ in CONTENTS:
        bgra = clip_path(clips, content, "bgra")
        if not made(bgra):
            clip.write_woven(bgra, progressive_frames(content), WIDTH, HEIGHT)
        # The frames are interlaced: 4:2:0 is made field by field, as a camera makes it.
        for pix_fmt, convert in [("yuv420p", video.BGRA_TO_FIELDS), ("gbrp", "format=gbrp")]:
            path = clip_path(clips, content, pix_fmt)
            if not made(path):
                run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", SIZE, "-i", bgra,
                     "-vf", convert, "-f", "rawvideo", path])


def ffmpeg_seconds(clips, content, pix_fmt, vf):
    """Wall time of the whole pipeline, as ffmpeg -benchmark reports it."""
    stdout, stderr = run(["ffmpeg", "-hide_banner", "-nostdin", "-benchmark", *ONE_THREAD,
                          "-stream_loop", str(LOOPS - 1), "-f", "rawvideo", "-pix_fmt", pix_fmt, "-s", SIZE,
                          "-i", clip_path(clips, content, pix_fmt), "-vf", vf, "-f", "null", "-"])
    out = stdout + stderr
    if "auto_scale" in out or "auto-inserting" in out:
        fail(f"{vf} on {pix_fmt} needs a conversion; the figure would include it")
    return float(re.search(r"rtime=([0-9.]+)s", out).group(1))


def plugin_ms(build, clips, content, side, threshold):
    """The best (least) single times of the filter and of the copy."""
    r = speed.filterhost_bench(build, side, SIZE, threshold, clip_path(clips, content, "bgra"), 5)
    return r["best_filter_ms"], r["best_copy_ms"]


def measure(build, clips, plugin):
    """Every pipeline's best time over the rounds, keyed (content, format,
    filter) for FFmpeg's and (content, name) for the plug-in's, and the best
    copy of a frame in filterhost."""
    pipelines = set()  # (input format, filter string), null included for each input format
    for pix_fmt, _ in FORMATS:
        for name, vf, formats in PIPELINES:
            pipelines.add((formats.get(pix_fmt, pix_fmt), vf))
            pipelines.add((formats.get(pix_fmt, pix_fmt), "null"))
    pipelines |= {("bgra", vf) for vf in [vf for _, vf in frei0r_runs(build)] + [FREI0R_COPY, "null"]}
    best = {}
    copy = float("inf")
    for _ in range(ROUNDS):
        for content, _ in CONTENTS:
            for key in sorted(pipelines):
                t = ffmpeg_seconds(clips, content, *key)
                best[(content, *key)] = min(best.get((content, *key), t), t)
            for name, side, threshold in plugin:
                t, c = plugin_ms(build, clips, content, side, threshold)
                best[content, name] = min(best.get((content, name), t), t)
                copy = min(copy, c)
    return best, copy


def main():
    build = speed.arguments("bench/compare", __doc__).build
    clips = os.path.join(build.folder, "bench-clips")
    plugin = plugin_runs(build)
    make_clips(clips)
    os.environ["FREI0R_PATH"] = os.path.join(build.folder, "frei0r")
    best, copy = measure(build, clips, plugin)
    ours = {c: best[c, plugin[0][0]] for c, _ in CONTENTS}
    plugin_rows = [(name, {c: best[c, name] for c, _ in CONTENTS}) for name, _, _ in plugin]

    lines = [
        f"One run of `bench/compare` on two {SIZE} interlaced clips of {FRAMES} frames, "
        + " and ".join(title for _, title in CONTENTS)
        + f", woven in BGRA, read {LOOPS} times over by FFmpeg, one thread each, best of "
        f"{ROUNDS} rounds. FFmpeg's figures are per frame, with the same pipeline's time under the null "
        "filter on the same input subtracted (the reading of the raw input, the frame handling and the "
        "null output); each filter sends one frame per frame. The plug-in's figures are its run proc's "
        "own best time per frame on the same frames as 32-bit BGRA (4 bytes per pixel), in filterhost "
        f"under Wine. A plain copy of a BGRA frame in the same host (best time): {copy:.2f} ms.",
        "",
        f"The target: at its default threshold ({build.default}) the 32-bit plug-in is at least "
        f"{speed.PEER_TARGET:g} times faster per frame than the fastest of the FFmpeg deinterlacers.",
        "",
    ]
    plots = []
    for pix_fmt, title in FORMATS:
        rows = list(plugin_rows[:1])
        for name, vf, formats in PIPELINES:
            fmt = formats.get(pix_fmt, pix_fmt)
            label = name if fmt == pix_fmt else f"{name} ({fmt})"
            rows.append((label, {c: pipeline_ms(best, c, fmt, vf) for c, _ in CONTENTS}))
        fastest = {c: min(r[1][c] for r in rows[1:]) for c, _ in CONTENTS}
        rows += plugin_rows[1:]
        lines += [f"### Peers on {title}", ""] + content_header("filter", plugin[0][0]) + content_rows(rows)
        lines += ["", f"The fastest peer here takes, per frame, as long as the 32-bit plug-in at threshold "
                  f"{build.default} times: "
                  + verdicts({c: fastest[c] / ours[c] for c, _ in CONTENTS}, speed.PEER_TARGET, float.__ge__)
                  + ".", ""]
        plots.append((f"Peers on {title}", rows, True))
    frei0r_lines, frei0r_rows = frei0r_section(build, best)
    lines += frei0r_lines
    # Its own copy, FFmpeg's copy filter, is a bar of that panel.
    plots.append(("Their best format, beside fendrel.so inside FFmpeg (bgra)", frei0r_rows, False))
    lines += ["![time per frame](speed.png)"]
    docs = os.path.join(ROOT, "docs")
    os.makedirs(docs, exist_ok=True)
    speed.rewrite_marked(os.path.join(docs, "speed.md"), "\n".join(lines))
    print("\n".join(lines))
    plot(plots, copy, os.path.join(docs, "speed.png"))


def plot(plots, copy, path):
    """One panel per table and content: bars of the time per frame."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    panels = [(title, content, name, rows, copy_line) for title, rows, copy_line in plots
              for content, name in CONTENTS]
    fig, axes = plt.subplots(len(panels), 1, figsize=(9, 3.6 * len(panels)))
    for ax, (title, content, name, rows, copy_line) in zip(axes, panels):
        ordered = sorted(((n, times[content]) for n, times in rows), key=lambda r: r[1])
        colours = ["tab:orange" if n.startswith("fendrel") else "tab:blue" for n, _ in ordered]
        ax.barh([n for n, _ in ordered], [ms for _, ms in ordered], color=colours)
        if copy_line:
            ax.axvline(copy, color="black", linestyle="--",
                       label=f"plain BGRA frame copy in filterhost ({copy:.2f} ms)")
            ax.legend(loc="lower right", fontsize=8)
        ax.invert_yaxis()
        ax.set_xscale("log")
        ax.set_title(f"{title}: {name}", fontsize=10)
    axes[-1].set_xlabel(f"ms per {SIZE} frame, one thread, log scale (lower is faster)")
    fig.tight_layout()
    fig.savefig(path, dpi=100)


if __name__ == "__main__":
    main()
