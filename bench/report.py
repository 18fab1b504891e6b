"""The report of bench/run, which runs it: the native kernel_bench figures
(its JSON file) and the DLLs' in filterhost under Wine, each as a ratio to a
plain frame copy timed in the same run, for each clip (testsrc2, graphics,
and the panned photograph, natural footage), then one PASS or MISS line per
speed target. The targets are for testsrc2; the photograph's ratios stand
beside them, since on natural footage most pixels are rebuilt at any
threshold.
"""
import json
import os

import speed

SIZES = {1080: "1920x1080", 576: "720x576"}
CONTENTS = ("testsrc2", "photo")
TARGETS_ON = "testsrc2"
REPEAT = 200


def native_rows(path):
    """(content, lines, form, threshold, best ratio, mean ratio, best ms) per benchmark."""
    rows = []
    for r in json.load(open(path))["benchmarks"]:
        form, threshold, lines, clip = r["name"].split("/")[:4]
        rows.append((clip.split("-")[0], int(lines), form, int(threshold), r["best_ratio"], r["ratio"],
                     r["best_ms"]))
    return rows


def picked_form(path):
    """The form the dispatch picks, as kernel_bench marks it."""
    for r in json.load(open(path))["benchmarks"]:
        if r.get("picked") == 1:
            return r["name"].split("/")[0]
    return None


def dll_rows(build, clips, side):
    rows = []
    for content in CONTENTS:
        for lines, size in SIZES.items():
            for threshold in speed.thresholds(build):
                r = speed.filterhost_bench(build, side, size, threshold, os.path.join(clips, f"{content}-{size}.bgra"),
                                           REPEAT)
                rows.append((content, lines, "dll", threshold, r["best_ratio"], r["ratio"], r["best_filter_ms"]))
    return rows


def more_arguments(parser):
    parser.add_argument("clips", metavar="CLIPS_DIR", help="the clips bench/run made")
    parser.add_argument("native_json", metavar="KERNEL_BENCH.json")


def main():
    args = speed.arguments("report.py", __doc__, more_arguments)
    build, clips = args.build, args.clips
    results = {"native": native_rows(args.native_json)}
    for side in ("win32", "win64"):
        results[side] = dll_rows(build, clips, side)
    chosen = picked_form(args.native_json)
    print("time per frame as a ratio to a frame copy in the same run: best of each (mean of each)")
    titles = {"native": "native (kernel_bench)", "win32": "win32 DLL under Wine (filterhost --bench)",
              "win64": "win64 DLL under Wine (filterhost --bench)"}
    for where, title in titles.items():
        print(title)
        for content, lines, form, threshold, best, mean, ms in results[where]:
            label = f"{form:<6} " if where == "native" else ""
            print(f"  {content:<8} {lines:>4} lines  {label}threshold {threshold:>5}: {best:6.2f} x copy "
                  f"({mean:.2f} mean; best {ms:.3f} ms)")
    print(f"targets (best ratios, on {TARGETS_ON})")
    for where, form, name in (("win32", "dll", "win32 DLL"), ("native", chosen, f"native {chosen}")):
        for lines, named, limit in speed.COPY_TARGETS:
            threshold = speed.threshold(build, named)
            got = [r[4] for r in results[where]
                   if r[0] == TARGETS_ON and r[1] == lines and r[2] == form and r[3] == threshold]
            if not got:
                continue
            verdict = "PASS" if got[0] <= limit else "MISS"
            print(f"  {verdict} {name:<12} {lines:>4} lines threshold {threshold:>5}: {got[0]:.2f} x copy "
                  f"(target at most {limit})")


if __name__ == "__main__":
    main()
