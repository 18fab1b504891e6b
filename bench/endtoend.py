"""What a user sees of the plug-in's speed in FFmpeg, end to end from a
yuv420p file, beside the filter step alone; in one run, one thread, and it
writes its table into docs/speed.md between "<!-- bench/endtoend: begin -->"
and "<!-- bench/endtoend: end -->" (adding them at the end where they are
missing).

    bench/endtoend [BUILD_DIR]      (default: build, as scripts/test builds it)

The clips are bench/compare's 1080-line ones (testsrc2 and a panned
photograph), read raw so nothing is decoded or encoded (the codecs' cost
depends on their settings, and is the user's either way): the interlaced
frames as BGRA and as yuv420p made field by field. Three pipelines, each less
the null pipeline on its own input: the filter step alone (-vf frei0r=fendrel
on BGRA), the README's FFmpeg command's filter chain on yuv420p (into BGRA
field by field, the plug-in, back to yuv420p), and the same chain with the
null filter in the plug-in's place (the colour conversions alone); and beside
them FFmpeg's fastest deinterlacer, w3fdif, on the same yuv420p, which needs
no conversion. Every time is the best of a few rounds, rounds interleaved
across pipelines; the ratios come from the same run.
Runs with Debian's python3.
"""
import os

import compare
import speed
from fendrel import deinterlacers, video

ROUNDS = 5
FILTER = "frei0r=fendrel"
CHAIN = f"{video.FIELDS_TO_BGRA},{{}},{video.PICTURE_TO_YUV},setfield=prog"
# (row, input format, -vf): the rows' times, less the null pipeline's.
ROWS = [
    ("the filter step alone (BGRA in and out)", "bgra", FILTER),
    ("the colour conversions alone (yuv420p to BGRA field by field, and back)", "yuv420p", CHAIN.format("null")),
    ("end to end: yuv420p in, the README's FFmpeg chain, yuv420p out", "yuv420p", CHAIN.format(FILTER)),
    ("FFmpeg's w3fdif on the same yuv420p (the fastest peer in bench/compare)", "yuv420p",
     deinterlacers.FFMPEG["w3fdif"]),
]
BEGIN = "<!-- bench/endtoend: begin -->"
END = "<!-- bench/endtoend: end -->"


def main():
    build = speed.arguments("bench/endtoend", __doc__).build
    clips = os.path.join(build.folder, "bench-clips")
    compare.make_clips(clips)
    os.environ["FREI0R_PATH"] = os.path.join(build.folder, "frei0r")
    pipelines = sorted({(fmt, vf) for _, fmt, vf in ROWS} | {(fmt, "null") for _, fmt, _ in ROWS})
    best = {}
    for _ in range(ROUNDS):
        for content, _ in compare.CONTENTS:
            for key in pipelines:
                t = compare.ffmpeg_seconds(clips, content, *key)
                best[(content, *key)] = min(best.get((content, *key), t), t)
    times = [(name, {c: compare.pipeline_ms(best, c, fmt, vf) for c, _ in compare.CONTENTS})
             for name, fmt, vf in ROWS]
    alone, conversions, whole, peer = (t for _, t in times)
    lines = [
        f"One run of `bench/endtoend` on bench/compare's two {compare.SIZE} interlaced clips of {compare.FRAMES} "
        f"frames, read raw {compare.LOOPS} times over by FFmpeg, one thread, best of {ROUNDS} rounds; each "
        "time is the pipeline's per frame less the null pipeline's on the same input (reading the raw frames "
        "and the null output), so no codec is counted. The plug-in runs at its default threshold "
        f"({build.default}).",
        "",
    ]
    lines += compare.content_header("pipeline", "the filter step") + compare.content_rows(times)
    lines += ["", "End to end from a yuv420p file, FFmpeg's conversions to BGRA and back take "
              + " and ".join(f"{conversions[c] / alone[c]:.1f} times as long as the filter step on {title}"
                             for c, title in compare.CONTENTS)
              + ", and the whole chain "
              + " and ".join(f"{whole[c] / alone[c]:.1f} times" for c, _ in compare.CONTENTS)
              + "; the whole chain takes "
              + " and ".join(f"{whole[c] / peer[c]:.2f} times as long as w3fdif on {title}"
                             for c, title in compare.CONTENTS) + ".", ""]
    speed.rewrite_marked(os.path.join(speed.ROOT, "docs", "speed.md"), "\n".join(lines), BEGIN, END)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
