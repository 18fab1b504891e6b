"""What a user sees of the speed: the fendrel command's FFmpeg run against
FFmpeg's own w3fdif and bwdif on the same decode of the same interlaced
H.264 clips (testsrc2 and a panned photograph), at 576, 1080 and 2160 lines,
into the null output and through x264, at the frame rate and at the field
rate; and where the command's time goes, one thread on raw frames of both
contents (with swscale's fast conversions beside its exact ones, which the
command uses, and w3fdif beside them). In one run; it writes its tables into
docs/speed.md between "<!-- bench/endtoend: begin -->" and
"<!-- bench/endtoend: end -->".

    bench/endtoend [BUILD_DIR]      (default: build, as scripts/test builds it)

The H.264 clips are made by fendrel.video: testsrc2 panning, and the panned
photograph of bench/compare (natural footage), woven and made 4:2:0 field by
field the same way. Every pipeline runs on the same CORES processors
(taskset), FFmpeg's threads as it sets them; the fendrel rows run the FFmpeg
command that the build's fendrel --print-command gives for the clip (its
probe, a fraction of a second once per file, not counted), the peers are
told the clip's field order, and x264 has the command's settings for all
(-crf 18, preset medium, into FFmpeg's null muxer, so nothing is written).
Every time is the best of ROUNDS, rounds interleaved across pipelines, in ms
per interlaced frame of the input; the ratios come from the same run.

Where the command's time goes is timed on bench/compare's raw 1080-line clips
of both contents, one thread, so nothing is decoded or encoded: the filter
step alone, the command's colour conversions with the null filter in the
plug-in's place, its whole graph, the same conversions with swscale's fast
flags, and FFmpeg's fastest deinterlacer, w3fdif, on the same yuv420p, which
needs no conversion; each less the null pipeline on its own input.
Runs with Debian's python3.
"""
import os
import re
import shlex

import compare
import speed
from fendrel import clip, deinterlacers, picture, video
from fendrel.command import fail, run

ROUNDS = 3
CORES = 3
# (width, height, interlaced frames): a few seconds' work each.
SIZES = [(720, 576, 100), (1920, 1080, 50), (3840, 2160, 16)]
PEERS = {"frame": {"w3fdif": "w3fdif=mode=frame:parity=tff", "bwdif": "bwdif=mode=send_frame:parity=tff"},
         "field": {"w3fdif": "w3fdif=mode=field:parity=tff", "bwdif": "bwdif=mode=send_field:parity=tff"}}
OUTPUTS = ["null", "x264"]
# The breakdown, one thread on bench/compare's raw 1080-line clips.
BREAKDOWN_ROUNDS = 5
BEGIN = "<!-- bench/endtoend: begin -->"
END = "<!-- bench/endtoend: end -->"


def cpus():
    mine = sorted(os.sched_getaffinity(0))
    if len(mine) < CORES:
        fail(f"{CORES} processors needed, {len(mine)} available")
    return ",".join(map(str, mine[:CORES]))


def fendrel_command(build, clip_file, rate):
    """The FFmpeg command fendrel runs for clip_file at the rate (frame or
    field), as --print-command gives it, without its output name."""
    out, _ = run([os.path.join(build, "command", "fendrel"), "--print-command", "--rate", rate, clip_file,
                  os.path.join(os.path.dirname(clip_file), "unwritten.mp4")])
    words = shlex.split(out)
    while "=" in words[0]:
        words.pop(0)  # FREI0R_PATH=...
    return words[:-1]


def video_options(command):
    """The encoder options of fendrel's command (-c:v to its last -preset)."""
    start, end = command.index("-c:v"), command.index("-preset") + 2
    return command[start:end]


def pipelines(build, clip_file):
    """(rate, output, method) -> the ffmpeg command, for one clip."""
    found = {}
    for rate in ("frame", "field"):
        command = fendrel_command(build, clip_file, rate)
        x264 = video_options(command)
        graph = command[command.index("-filter_complex") + 1]
        # The command's video only: the sound is copied, the same for every method.
        ours = ["ffmpeg", "-hide_banner", "-nostdin", "-benchmark", "-i", clip_file, "-filter_complex", graph,
                "-map", "[v]"]
        for output in OUTPUTS:
            tail = (x264 if output == "x264" else []) + ["-f", "null", "-"]
            found[(rate, output, "fendrel")] = ours + tail
            for name, vf in PEERS[rate].items():
                found[(rate, output, name)] = ["ffmpeg", "-hide_banner", "-nostdin", "-benchmark", "-i", clip_file,
                                               "-map", "0:v:0", "-vf", vf] + tail
    found[("decode", "null", "decode")] = ["ffmpeg", "-hide_banner", "-nostdin", "-benchmark", "-i", clip_file,
                                           "-map", "0:v:0", "-f", "null", "-"]
    return found


def seconds(command, processors):
    stdout, stderr = run(["taskset", "-c", processors, *command])
    return float(re.search(r"rtime=([0-9.]+)s", stdout + stderr).group(1))


def make_clip(folder, content, width, height, frames):
    """The content's interlaced H.264 clip of that size, made once."""
    path = os.path.join(folder, f"endtoend-{content}-{width}x{height}-{frames}.mp4")
    if not os.path.isfile(path):
        os.makedirs(folder, exist_ok=True)
        partial = path + ".partial.mp4"
        if content == "testsrc2":
            video.write(partial, width, height, frames)
        else:
            progressive = (f.tobytes() for f in picture.panned_photograph_frames(
                width, height, 2 * frames, picture.photo_scale(height)))
            video.encode(video.encoder(partial, width, height, False),
                         clip.woven_frames(progressive, width, height), partial)
        os.replace(partial, path)
    return path


def main():
    build = speed.arguments("bench/endtoend", __doc__).build
    folder = os.path.join(build.folder, "bench-clips")
    os.environ["FREI0R_PATH"] = os.path.join(build.folder, "frei0r")
    processors = cpus()
    clips = [(content, (w, h, n), make_clip(folder, content, w, h, n))
             for content, _ in compare.CONTENTS for w, h, n in SIZES]
    work = {(content, size): pipelines(build.folder, path) for content, size, path in clips}

    # The breakdown's chains: the command's own graph on a raw yuv420p
    # input (its labels taken off), and with the null filter for the effect.
    compare.make_clips(folder)
    graph = fendrel_command(build.folder, clips[1][2], "frame")
    graph = graph[graph.index("-filter_complex") + 1]
    chain = re.sub(r"^\[[^]]*\]|\[v\]$", "", graph)
    effect = re.search(r"frei0r=[^,]*", chain).group(0)
    rows = [("the filter step alone (BGRA in and out)", "bgra", "frei0r=fendrel"),
            ("the command's colour conversions alone (yuv420p to BGRA field by field, and back)", "yuv420p",
             chain.replace(effect, "null")),
            ("the command's whole graph: yuv420p in, yuv420p out", "yuv420p", chain),
            ("the same conversions with swscale's fast flags (bicubic), which the command does not use", "yuv420p",
             re.sub(r"flags=[a-z_+]+", "flags=bicubic", chain.replace(effect, "null"))),
            ("FFmpeg's w3fdif on the same yuv420p (the fastest peer in bench/compare)", "yuv420p",
             deinterlacers.FFMPEG["w3fdif"])]
    keys = sorted({(fmt, vf) for _, fmt, vf in rows} | {(fmt, "null") for _, fmt, _ in rows})

    best = {}
    for round_ in range(ROUNDS):
        for where, found in work.items():
            for key, command in found.items():
                t = seconds(command, processors) / where[1][2]
                best[(where, key)] = min(best.get((where, key), t), t)
        print(f"round {round_ + 1} of {ROUNDS} done")
    raw = {}
    for _ in range(BREAKDOWN_ROUNDS):
        for content, _ in compare.CONTENTS:
            for key in keys:
                t = compare.ffmpeg_seconds(folder, content, *key)
                raw[(content, *key)] = min(raw.get((content, *key), t), t)

    lines = [
        f"One run of `bench/endtoend`: interlaced H.264 clips, top field first, made by `fendrel.video` of "
        f"{' and of '.join(title for _, title in compare.CONTENTS)}, "
        f"{', '.join(f'{n} frames at {w}x{h}' for w, h, n in SIZES)}, each pipeline on "
        f"the same {CORES} processors (taskset), FFmpeg's threads as it sets them, best of {ROUNDS} "
        "interleaved rounds. Times are ms per interlaced frame of the input, decoding included (the "
        "decode alone beside them); the fendrel rows are the FFmpeg command `fendrel --print-command` gives "
        "(its video: the sound is the same for all), the peers are told the field order. x264: the "
        "command's settings (-crf 18, preset medium) for all, into FFmpeg's null muxer.",
        "",
        "| content | size | rate | output | decode alone | fendrel | w3fdif | bwdif | fendrel / fastest peer |",
        "|---|---|---|---|---|---|---|---|---|",
    ]
    for content, size, _ in clips:
        decode = best[((content, size), ("decode", "null", "decode"))] * 1000
        for rate in ("frame", "field"):
            for output in OUTPUTS:
                ms = {m: best[((content, size), (rate, output, m))] * 1000 for m in ("fendrel", "w3fdif", "bwdif")}
                fastest = min(ms["w3fdif"], ms["bwdif"])
                lines.append(f"| {content} | {size[1]} | {rate} | {output} | {decode:.2f} | {ms['fendrel']:.2f} | "
                             f"{ms['w3fdif']:.2f} | {ms['bwdif']:.2f} | {ms['fendrel'] / fastest:.2f}x |")
    times = [(name, {c: compare.pipeline_ms(raw, c, fmt, vf) for c, _ in compare.CONTENTS})
             for name, fmt, vf in rows]
    alone, conversions, whole, fast, peer = (t for _, t in times)
    lines += [
        "",
        f"Where the command's time goes: one thread, bench/compare's two {compare.SIZE} clips of "
        f"{compare.FRAMES} frames read raw {compare.LOOPS} times over, best of {BREAKDOWN_ROUNDS} rounds, each "
        "time less the null pipeline's on the same input (no codec counted). The plug-in runs at its default "
        f"threshold ({build.default}).",
        "",
    ]
    lines += compare.content_header("pipeline", "the filter step") + compare.content_rows(times)
    lines += ["", "The command's conversions to BGRA and back take "
              + " and ".join(f"{conversions[c] / alone[c]:.1f} times as long as the filter step on {title}"
                             for c, title in compare.CONTENTS)
              + ", and its whole graph "
              + " and ".join(f"{whole[c] / alone[c]:.1f} times" for c, _ in compare.CONTENTS)
              + "; the whole graph takes "
              + " and ".join(f"{whole[c] / peer[c]:.2f} times as long as w3fdif on {title}"
                             for c, title in compare.CONTENTS)
              + "; swscale's fast conversions would take "
              + " and ".join(f"{fast[c] / conversions[c]:.2f} times" for c, _ in compare.CONTENTS)
              + " as long as its exact ones.", ""]
    speed.rewrite_marked(os.path.join(speed.ROOT, "docs", "speed.md"), "\n".join(lines), BEGIN, END)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
