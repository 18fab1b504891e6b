"""What a Kdenlive or Shotcut user sees of the native MLT filter's speed:
melt renders interlaced 1080-line H.264 (fendrel.video, 4:2:0, top field
first) to MLT's null consumer, progressive, with each way of deinterlacing
it, in one run; it writes its table into docs/speed.md between
"<!-- bench/mlt: begin -->" and "<!-- bench/mlt: end -->" (adding them at
the end where they are missing).

    bench/mlt [BUILD_DIR]      (default: build, as scripts/test builds it)

The routes: no deinterlacing at all (an interlaced consumer: the decoding
and MLT's frame handling, which every route pays), MLT's own deinterlacers
(the consumer's deinterlacer yadif and linearblend), the native filter
fendrel on MLT's slice pool and on one thread, and the frei0r plug-in as the
editors ran it before (the clip's scanning forced progressive, MLT's gamma
filter above it so that MLT converts the colour field by field, one
thread). Each time is a whole melt run's wall clock per frame, the best of a
few rounds, rounds interleaved across routes; the ratios come from the same
run. melt renders with one frame thread (real_time=-1).
Runs with Debian's python3.
"""
import os
import subprocess
import time

import speed
from fendrel import video

WIDTH, HEIGHT, FRAMES = 1920, 1080, 100
ROUNDS = 3
CONSUMER = ["-consumer", "null", "real_time=-1", "terminate_on_pause=1"]
# (row, the producer's and filters' arguments after the clip, the consumer's)
ROUTES = [
    ("no deinterlacing (interlaced consumer)", [], ["progressive=0"]),
    ("MLT's yadif (consumer deinterlacer=yadif)", [], ["progressive=1", "deinterlacer=yadif"]),
    ("MLT's linearblend (consumer deinterlacer=linearblend)", [], ["progressive=1", "deinterlacer=linearblend"]),
    ("native filter fendrel, MLT's slice pool", ["-filter", "fendrel"], ["progressive=1"]),
    ("native filter fendrel, threads=1", ["-filter", "fendrel", "threads=1"], ["progressive=1"]),
    ("frei0r.fendrel with gamma above it, clip forced progressive",
     ["force_progressive=1", "-filter", "gamma", "gamma=1", "-filter", "frei0r.fendrel", "threads=1"],
     ["progressive=1"]),
]
BEGIN = "<!-- bench/mlt: begin -->"
END = "<!-- bench/mlt: end -->"


def seconds(clip, args, consumer, env):
    start = time.perf_counter()
    subprocess.run(["melt", "-silent", clip, f"out={FRAMES - 1}", *args, *CONSUMER, *consumer], env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    build = speed.build_folder("bench/mlt", __doc__)
    clips = os.path.join(build, "bench-clips")
    os.makedirs(clips, exist_ok=True)
    clip = os.path.join(clips, f"interlaced-{WIDTH}x{HEIGHT}.mp4")
    if not os.path.isfile(clip):
        video.write(clip, WIDTH, HEIGHT, FRAMES)
    env = {**os.environ, "MLT_REPOSITORY": os.path.join(build, "mlt", "repository"),
           "MLT_DATA": os.path.join(build, "mlt", "data"), "FREI0R_PATH": os.path.join(build, "frei0r")}
    best = {}
    for _ in range(ROUNDS):
        for name, args, consumer in ROUTES:
            t = seconds(clip, args, consumer, env)
            best[name] = min(best.get(name, t), t)
    ms = {name: 1000 * t / FRAMES for name, t in best.items()}
    yadif = ms[ROUTES[1][0]]
    native = ms[ROUTES[3][0]]
    lines = [
        f"One run of `bench/mlt`: melt renders {FRAMES} frames of {WIDTH}x{HEIGHT} interlaced H.264 (4:2:0, top "
        f"field first) to the null consumer, one frame thread (real_time=-1), best of {ROUNDS} rounds, on "
        f"{os.cpu_count()} processors; each time is the whole run's per frame, the decoding included. "
        f"The filters run at their default threshold ({speed.DEFAULT}).",
        "",
        "| route | ms per frame | relative to MLT's yadif |",
        "|---|---|---|",
    ]
    lines += [f"| {name} | {ms[name]:.1f} | {ms[name] / yadif:.2f}x |" for name, _, _ in ROUTES]
    verdict = "no slower than" if native <= yadif else "slower than"
    lines += ["", f"The native filter on MLT's slice pool is {verdict} MLT's yadif: {native:.1f} against "
              f"{yadif:.1f} ms per frame.", ""]
    speed.rewrite_marked(os.path.join(speed.ROOT, "docs", "speed.md"), "\n".join(lines), BEGIN, END)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
