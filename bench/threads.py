"""Times the filter step of fendrel.so inside FFmpeg on its threads beside
FFmpeg's deinterlacers with their default threads, on the same cores, and
writes the tables into docs/speed.md between "<!-- bench/threads: begin -->"
and "<!-- bench/threads: end -->" (the prose around them stays).

    bench/threads [BUILD_DIR]      (default: build, as scripts/test builds it)

Clips at 720x576, 1920x1080 and 3840x2160, each of three contents woven into
interlaced frames (fendrel.clip): graphics (FFmpeg's testsrc2), a photo pan
(scipy's photograph, enlarged, its window moving 3 pixels right and 1 down a
frame) and noise (every byte drawn anew each frame). Each pipeline reads the
raw clip several times over (so nothing is decoded) and is timed by ffmpeg
-benchmark, less the null filter's pipeline on the same input: fendrel.so on
BGRA (-vf frei0r=fendrel, at 150 and at -1), and w3fdif, bwdif and yadif on
yuv420p (made from the BGRA clip field by field), their fastest format, each
sending one frame per frame. Every pipeline runs under taskset on the first
1, 2, 4 and all of the cores this process may use, with FFmpeg's default
threads (which follow the cores) and fendrel.so's (FENDREL_THREADS unset,
so its pool takes the same cores). Rounds are interleaved, every pipeline
once a round in an order that turns from round to round, and each figure is
the best of its rounds: every ratio is taken within the one run.
"""
import bz2
import json
import os
import re
import subprocess

import numpy as np

import speed
from fendrel import clip, deinterlacers, video
from fendrel.command import fail, run

SIZES = [(720, 576), (1920, 1080), (3840, 2160)]
CONTENTS = ["graphics", "photo pan", "noise"]
# Woven frames per clip and how often FFmpeg reads it over: a few hundred
# frames a pipeline on the smaller sizes, within a few hundred MB of disk.
FRAMES = {576: 16, 1080: 8, 2160: 4}
LOOPS = {576: 25, 1080: 20, 2160: 15}
ROUNDS = 5
CORES = [1, 2, 4, None]  # None: all of them


def ours(build):
    """fendrel.so's pipelines (name, -vf) at the build's default and at -1,
    as frei0r's value the slider's -1 over its largest, which rounds back to
    -1."""
    every_pixel = f"{speed.EVERY_PIXEL / build.slider_max:.10f}"
    return [(f"fendrel.so {build.default}", f"frei0r=fendrel:{build.default}"),
            (f"fendrel.so {speed.EVERY_PIXEL}", f"frei0r=fendrel:{every_pixel}")]


PEERS = [(name, deinterlacers.FFMPEG[name]) for name in ("w3fdif", "bwdif", "yadif")]
BEGIN = "<!-- bench/threads: begin -->"
END = "<!-- bench/threads: end -->"


def graphics(width, height, count):
    return clip.testsrc2(width, height, count)


def photo_pan(width, height, count):
    """scipy's photograph (1024x768) enlarged to cover the frame with room to
    move, a window of it moving 3 pixels right and 1 down a frame."""
    from scipy import ndimage
    import scipy.misc
    path = os.path.join(os.path.dirname(scipy.misc.__file__), "face.dat")
    with open(path, "rb") as f:
        photo = np.frombuffer(bz2.decompress(f.read()), np.uint8).reshape(768, 1024, 3)
    scale = max((width + 3 * count) / 1024, (height + count) / 768) * 1.05
    big = np.stack([ndimage.zoom(photo[..., c], scale, order=1) for c in (2, 1, 0)], axis=-1)
    for t in range(count):
        frame = np.full((height, width, 4), 255, np.uint8)
        frame[..., :3] = big[t:t + height, 3 * t:3 * t + width]
        yield frame.tobytes()


def noise(width, height, count):
    rng = np.random.default_rng(2160)
    for _ in range(count):
        frame = rng.integers(0, 256, (height, width, 4), np.uint8)
        frame[..., 3] = 255
        yield frame.tobytes()


MAKERS = {"graphics": graphics, "photo pan": photo_pan, "noise": noise}


def clip_path(clips, content, width, height, pix_fmt):
    return os.path.join(clips, f"threads-{content.replace(' ', '-')}-{width}x{height}.{pix_fmt}")


def make_clips(clips):
    os.makedirs(clips, exist_ok=True)
    for width, height in SIZES:
        for content in CONTENTS:
            bgra = clip_path(clips, content, width, height, "bgra")
            if not (os.path.isfile(bgra) and os.path.getsize(bgra) > 0):
                clip.write_woven(bgra, MAKERS[content](width, height, 2 * FRAMES[height]), width, height)
            yuv = clip_path(clips, content, width, height, "yuv420p")
            if not (os.path.isfile(yuv) and os.path.getsize(yuv) > 0):
                run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", f"{width}x{height}",
                     "-i", bgra, "-vf", video.BGRA_TO_FIELDS, "-f", "rawvideo", yuv])


def core_list(count):
    """The first count cores of this process's affinity mask (all of them for None)."""
    cores = sorted(os.sched_getaffinity(0))
    return cores if count is None else cores[:count]


def ffmpeg_seconds(clips, content, width, height, pix_fmt, vf, cores):
    """Wall time of the whole pipeline on the cores, as ffmpeg -benchmark reports it."""
    command = ["taskset", "-c", ",".join(map(str, cores)), "ffmpeg", "-hide_banner", "-nostdin", "-benchmark",
               "-stream_loop", str(LOOPS[height] - 1), "-f", "rawvideo", "-pix_fmt", pix_fmt,
               "-s", f"{width}x{height}", "-i", clip_path(clips, content, width, height, pix_fmt),
               "-vf", vf, "-f", "null", "-"]
    stdout, stderr = run(command)
    out = stdout + stderr
    if "auto_scale" in out or "auto-inserting" in out:
        fail(f"{vf} on {pix_fmt} needs a conversion; the figure would include it")
    return float(re.search(r"rtime=([0-9.]+)s", out).group(1))


def pipelines(runs):
    """Every timed pipeline: (height, content, cores, input format, filter)."""
    keys = []
    for width, height in SIZES:
        for content in CONTENTS:
            for cores in CORES:
                for vf in ["null"] + [vf for _, vf in runs]:
                    keys.append((width, height, content, cores, "bgra", vf))
                for vf in ["null"] + [vf for _, vf in PEERS]:
                    keys.append((width, height, content, cores, "yuv420p", vf))
    return keys


def ms(best, width, height, content, cores, pix_fmt, vf):
    """A pipeline's time per frame less the null pipeline's on the same input."""
    frames = FRAMES[height] * LOOPS[height]
    key = (width, height, content, cores, pix_fmt)
    return 1000.0 * (best[key + (vf,)] - best[key + ("null",)]) / frames


def cores_name(cores):
    return f"all {len(core_list(None))}" if cores is None else str(cores)


def tables(best, runs):
    lines = []
    all_cores = len(core_list(None))
    for width, height in SIZES:
        lines += [f"#### {width}x{height}", "",
                  "| content | cores | " + " | ".join(n for n, _ in runs) + " | " + " | ".join(n for n, _ in PEERS)
                  + f" | fastest peer / {runs[0][0]} | fastest peer / {runs[1][0]} |",
                  "|---|---|" + "---|" * (len(runs) + len(PEERS) + 2)]
        for content in CONTENTS:
            for cores in CORES:
                ours = [ms(best, width, height, content, cores, "bgra", vf) for _, vf in runs]
                peers = [ms(best, width, height, content, cores, "yuv420p", vf) for _, vf in PEERS]
                fastest = min(peers)
                lines.append(f"| {content} | {cores_name(cores)} | " + " | ".join(f"{t:.2f}" for t in ours + peers)
                             + f" | {fastest / ours[0]:.1f}x | {fastest / ours[1]:.1f}x |")
        lines.append("")
    lines += ["#### fendrel.so's scaling", "",
              f"Its time per frame on 1 core over its time on 2, 4 and {all_cores} cores (the same run).", "",
              "| size | content | threshold | 2 cores | 4 cores | all cores |", "|---|---|---|---|---|---|"]
    for width, height in SIZES:
        for content in CONTENTS:
            for name, vf in runs:
                one = ms(best, width, height, content, 1, "bgra", vf)
                lines.append(f"| {height} | {content} | {name.split()[-1]} | " + " | ".join(
                    f"{one / ms(best, width, height, content, cores, 'bgra', vf):.2f}x" for cores in CORES[1:]) + " |")
    return lines


def main():
    build = speed.arguments("bench/threads", __doc__).build
    clips = os.path.join(build.folder, "bench-clips")
    make_clips(clips)
    os.environ["FREI0R_PATH"] = os.path.join(build.folder, "frei0r")
    mine = ours(build)
    os.environ.pop("FENDREL_THREADS", None)
    keys = pipelines(mine)
    best = {}
    for round_ in range(ROUNDS):
        turn = round_ * len(keys) // ROUNDS
        for width, height, content, cores, pix_fmt, vf in keys[turn:] + keys[:turn]:
            t = ffmpeg_seconds(clips, content, width, height, pix_fmt, vf, core_list(cores))
            key = (width, height, content, cores, pix_fmt, vf)
            best[key] = min(best.get(key, t), t)
    with open(os.path.join(clips, "threads.json"), "w") as out:
        json.dump([list(k) + [v] for k, v in best.items()], out)
    load = os.getloadavg()
    lines = [
        f"One run of `bench/threads`: ms per frame of the filter step alone in FFmpeg (the pipeline less the "
        f"null filter's on the same raw input, best of {ROUNDS} interleaved rounds), fendrel.so on BGRA and "
        "its peers on yuv420p with their default threads, each pipeline under taskset on the same cores. "
        f"The machine was shared with other work (load average {load[0]:.0f} of {len(core_list(None))} cores "
        "at the end of the run).", ""] + tables(best, mine)
    speed.rewrite_marked(os.path.join(speed.ROOT, "docs", "speed.md"), "\n".join(lines), BEGIN, END)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
