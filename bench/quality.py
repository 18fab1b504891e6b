"""How close the plug-in's frames come to the truth, beside FFmpeg's
deinterlacers: PSNR and SSIM against the progressive frames each interlaced
clip was woven from. Rewrites the part of docs/quality.md between its two
marker lines, and docs/quality-crop.png.

    bench/quality [BUILD_DIR]      (default: build, as scripts/test builds it)

Eight clips of 720x576, each 16 progressive frames at 50 per second woven
into 8 interlaced ones (every even row from one frame, every odd row from the
next): testsrc2, FFmpeg's mandelbrot zooming in, a chart of bars rotating
about its centre (twice: edges starting at 35 and at 70 degrees from the
horizontal), a photograph (the one scipy ships) panned and rotated a little
every frame, small text (DejaVu Sans, drawn by FFmpeg's drawtext) scrolling
up 3 pixels a frame, bold titles rolling up and a ticker crawling along the
bottom (DejaVu Sans Bold at 26 and 30 pixels), and thin lines from the
centre outwards, turning. A
deinterlacer keeps one field of each frame and rebuilds the other, so each
method is scored against the progressive frame whose rows it kept. Below the
tables, docs/quality-crop.png shows a few windows, picked from the scores,
where the plug-in is furthest ahead of a peer and furthest behind. Which field the plug-in keeps depends on the row order filterhost
hands it; it is read off its output. FFmpeg's filters are told the clip's
field order as read off the weave (top field first) and give one output per
field; of each frame's two outputs, the one that keeps the plug-in's field is
scored. Their outputs are checked against the weave: two a frame, each
holding its field as it was, in the order they were told, so settings that
disagree with how the clip was woven end the script. FFmpeg's filters run on
planar RGB, so that no colour is shared between rows.

Scores are over whole frames (the kept rows, equal in all methods, count
too), frames 1 to 6 of each clip (the first and last have no neighbour on
one side, which the temporal filters need): PSNR of the mean squared error of
R, G and B; SSIM on the luma (BT.601 weights) with the usual 11x11 Gaussian
window (sigma 1.5), averaged over the frames.
Runs with Debian's python3 (python3-numpy, python3-scipy; fonts-dejavu-core
for the text) and needs the 32-bit DLL and filterhost built.
"""
import atexit
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import ndimage

import speed
from fendrel import clip, deinterlacers, picture
from fendrel.command import fail

ROOT = speed.ROOT
DOC = os.path.join(ROOT, "docs", "quality.md")
CROP = os.path.join(ROOT, "docs", "quality-crop.png")
BEGIN, END = "<!-- bench/quality: begin -->", "<!-- bench/quality: end -->"
WIDTH, HEIGHT = 720, 576
WOVEN = 8
SCORED = range(1, WOVEN - 1)
# The plug-in at its default threshold (the build's) and rebuilding every pixel.
OURS = ["fendrel, default threshold", f"fendrel, threshold {speed.EVERY_PIXEL}"]
FFMPEG = list(deinterlacers.FFMPEG_FIELD_MODES)
METHODS = OURS + FFMPEG + ["line average"]


def supersampled(count, coverage, dark=(40, 30, 110), light=(235, 225, 190)):
    """Frames drawn at 4x4 samples a pixel, so that edges are smooth:
    coverage(ys, xs, t) says which samples of frame t are light, given their
    places from the centre of the frame (y down, x right, in pixels).
    Colours are BGR."""
    samples = 4
    ys, xs = np.mgrid[0:HEIGHT * samples, 0:WIDTH * samples].astype(np.float64)
    ys = (ys + 0.5) / samples - HEIGHT / 2
    xs = (xs + 0.5) / samples - WIDTH / 2
    dark, light = np.array(dark), np.array(light)
    clip = np.empty((count, HEIGHT, WIDTH, 4), np.uint8)
    for t in range(count):
        on = coverage(ys, xs, t).reshape(HEIGHT, samples, WIDTH, samples).mean(axis=(1, 3))
        clip[t, ..., :3] = np.round(dark + on[..., None] * (light - dark))
        clip[t, ..., 3] = 255
    return clip


def rotating_bars(slope, count):
    """Bars 40 pixels apart whose edges start at the given angle from the
    horizontal (in degrees) and turn 0.25 degrees a frame about the centre."""
    def coverage(ys, xs, t):
        angle = np.radians(slope - 90 + 0.25 * t)
        return np.floor((xs * np.cos(angle) + ys * np.sin(angle)) / 20) % 2

    return supersampled(count, coverage)


def turning_lines(count):
    """Thin lines (1.25 pixels wide) from the centre outwards, 30 of them
    evenly spread from 40 to 280 pixels out, so that every slope shows,
    turning 0.3 degrees a frame (1.5 pixels at their outer ends)."""
    spokes, width = 30, 1.25
    spacing = 2 * np.pi / spokes

    def coverage(ys, xs, t):
        radius = np.hypot(ys, xs)
        off = (np.arctan2(ys, xs) - np.radians(0.3 * t) + spacing / 2) % spacing - spacing / 2
        return (radius * np.abs(np.sin(off)) < width / 2) & (radius > 40) & (radius < 280)

    return supersampled(count, coverage, dark=(30, 20, 20), light=(230, 240, 240))


# The scrolling text: the permission notice of the MIT licence.
NOTICE = ("Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
          "associated documentation files (the \"Software\"), to deal in the Software without restriction, "
          "including without limitation the rights to use, copy, modify, merge, publish, distribute, sublicense, "
          "and/or sell copies of the Software, and to permit persons to whom the Software is furnished to do so, "
          "subject to the following conditions: The above copyright notice and this permission notice shall be "
          "included in all copies or substantial portions of the Software.")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"  # fonts-dejavu-core


def scrolling_text(count, step=3):
    """Lines of small text (DejaVu Sans at 11 pixels, light on dark, drawn
    once by FFmpeg's drawtext as a page taller than the frame) moving up
    step pixels a frame, like credits."""
    import textwrap
    if not os.path.isfile(FONT):
        fail(f"no font {FONT} (scripts/setup installs fonts-dejavu-core)")
    height = HEIGHT + step * (count - 1)
    height += height % 2  # FFmpeg's colour source makes an even number of rows
    lines = textwrap.wrap(" ".join([NOTICE] * 40), 118)
    with tempfile.TemporaryDirectory() as folder:
        text = os.path.join(folder, "text.txt")
        with open(text, "w") as out:
            out.write("\n".join(lines[:height // 14 + 1]))
        source = (f"color=c=0x141e46:size={WIDTH}x{height},drawtext=fontfile={FONT}:textfile={text}"
                  ":expansion=none:fontsize=11:line_spacing=3:fontcolor=0xf0ebdc:x=12:y=6")
        page = picture.frames(b"".join(clip.lavfi_frames(source, WIDTH, height, 1)), WIDTH, height)[0]
    return np.stack([page[step * t:step * t + HEIGHT] for t in range(count)])


BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"  # fonts-dejavu-core
TITLE = "Evening news\nThe harbour reopens after the storm"
TICKER = "Markets close higher  +++  Rail services resume on the coast line  +++  Weather: clearing overnight  +++"


def titles(count, roll=2, crawl=4):
    """Titles as users make them for their own video: two lines of bold
    title (DejaVu Sans Bold at 26 pixels, white with a dark outline) rolling
    up roll pixels a frame over a dark gradient, and a ticker (bold, 30
    pixels, on a band along the bottom) crawling left crawl pixels a frame;
    each drawn by FFmpeg's drawtext at its place in each frame."""
    if not os.path.isfile(BOLD):
        fail(f"no font {BOLD} (scripts/setup installs fonts-dejavu-core)")
    with tempfile.TemporaryDirectory() as folder:
        title, ticker = os.path.join(folder, "title.txt"), os.path.join(folder, "ticker.txt")
        with open(title, "w") as out:
            out.write(TITLE)
        with open(ticker, "w") as out:
            out.write(TICKER)
        source = (f"gradients=size={WIDTH}x{HEIGHT}:rate=50:c0=0x101a40:c1=0x402010:x0=0:y0=0:x1={WIDTH}:y1={HEIGHT}"
                  ":speed=0.00001,format=rgb24,"
                  f"drawtext=fontfile={BOLD}:textfile={title}:expansion=none:fontsize=26:line_spacing=8"
                  f":fontcolor=white:borderw=2:bordercolor=0x101010:x=60:y=300-{roll}*n,"
                  f"drawbox=x=0:y={HEIGHT - 64}:w={WIDTH}:h=48:color=0x0c0c18:t=fill,"
                  f"drawtext=fontfile={BOLD}:textfile={ticker}:expansion=none:fontsize=30"
                  f":fontcolor=0xf0d040:x=20-{crawl}*n:y={HEIGHT - 58}")
        return picture.frames(b"".join(clip.lavfi_frames(source, WIDTH, HEIGHT, count)), WIDTH, HEIGHT)


def lavfi(source):
    return lambda count: picture.frames(b"".join(clip.lavfi_frames(source, WIDTH, HEIGHT, count)), WIDTH, HEIGHT)


CLIPS = [
    ("testsrc2", lavfi(f"testsrc2=size={WIDTH}x{HEIGHT}:rate=50")),
    ("mandelbrot", lavfi(f"mandelbrot=size={WIDTH}x{HEIGHT}:rate=50:end_pts=10")),
    ("bars at 35 degrees", lambda count: rotating_bars(35, count)),
    ("bars at 70 degrees", lambda count: rotating_bars(70, count)),
    ("panned photograph", lambda count: picture.panned_photograph(WIDTH, HEIGHT, count)),
    ("scrolling text", scrolling_text),
    ("titles and ticker", titles),
    ("turning lines", turning_lines),
]


def line_average(woven, field):
    """Each rebuilt row the rounded mean of the kept rows above and below it;
    at the frame's edge, a copy of the one kept row beside it."""
    out = woven.copy()
    kept = woven[:, field::2].astype(np.uint16)
    for y in range(1 - field, HEIGHT, 2):
        above = (y - 1 - field) // 2
        below = above + 1
        above, below = max(above, 0), min(below, kept.shape[1] - 1)
        out[:, y] = (kept[:, above] + kept[:, below] + 1) >> 1
    return out


def run_plugin(build, work, woven, threshold):
    source = os.path.join(work, "interlaced.bgra")
    result = os.path.join(work, f"fendrel{threshold}.bgra")
    picture.write_frames(source, woven)
    speed.run_filterhost(build, "win32", threshold, f"{WIDTH}x{HEIGHT}", source, result)
    return picture.read_frames(result, WIDTH, HEIGHT)


def luma(frame):
    bgr = frame[..., :3].astype(np.float64)
    return 0.114 * bgr[..., 0] + 0.587 * bgr[..., 1] + 0.299 * bgr[..., 2]


def ssim(a, b):
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2

    def blur(x):
        return ndimage.gaussian_filter(x, 1.5, truncate=3.5)

    mean_a, mean_b = blur(a), blur(b)
    var_a = blur(a * a) - mean_a ** 2
    var_b = blur(b * b) - mean_b ** 2
    cov = blur(a * b) - mean_a * mean_b
    return float(np.mean(((2 * mean_a * mean_b + c1) * (2 * cov + c2))
                         / ((mean_a ** 2 + mean_b ** 2 + c1) * (var_a + var_b + c2))))


def squared_error(result, reference):
    return (result[..., :3].astype(np.float64) - reference[..., :3]) ** 2


def scores(result, references):
    mse = np.mean([squared_error(result[i], references[i]).mean() for i in SCORED])
    psnr = float("inf") if mse == 0 else 10 * np.log10(255 ** 2 / mse)
    return psnr, np.mean([ssim(luma(result[i]), luma(references[i])) for i in SCORED])


def best_crop(ours, theirs, reference, size=48, step=8):
    """The window of the frame where ours is furthest ahead of theirs in
    squared error (behind it, where theirs is given as ours)."""
    gain = squared_error(theirs, reference).sum(axis=-1) - squared_error(ours, reference).sum(axis=-1)
    sums = ndimage.uniform_filter(gain, size, mode="constant")
    half = size // 2
    inner = sums[half:HEIGHT - half:step, half:WIDTH - half:step]
    row, column = np.unravel_index(np.argmax(inner), inner.shape)
    return row * step, column * step


def crop_psnr(result, reference):
    mse = squared_error(result, reference).mean()
    return float("inf") if mse == 0 else 10 * np.log10(255 ** 2 / mse)


CROP_FRAME = SCORED[len(SCORED) // 2]
CROP_SIZE = 48
CROP_ZOOM = 3


def closest(found, clip):
    """The method other than the plug-in's with the highest PSNR on the clip
    (the first of METHODS where several tie)."""
    return max((m for m in METHODS if m not in OURS), key=lambda m: found[m, clip][0])


def crop_rows(found, names):
    """The rows of the crop picture, as (clip, rival, ahead): the clip where
    the plug-in at its default leads bwdif by most, where it trails bwdif by
    most, and where it is furthest behind the closest method of that clip
    (when that is not the row before)."""
    def lead(clip, rival):
        return found[OURS[0], clip][0] - found[rival, clip][0]

    rows = [(max(names, key=lambda c: lead(c, "bwdif")), "bwdif", True),
            (min(names, key=lambda c: lead(c, "bwdif")), "bwdif", False)]
    far = min(names, key=lambda c: lead(c, closest(found, c)))
    if (far, closest(found, far)) != rows[1][:2]:
        rows.append((far, closest(found, far), False))
    return rows


def write_crop(shown, rows, fields):
    """The crop picture: for each row (clip, rival, ahead), the window of the
    middle scored frame where the plug-in at its default is furthest ahead
    of the rival (or behind it), shown as the progressive frame and every
    method's result, zoomed. shown[clip][label] is that frame of each,
    fields[clip] the field kept. Returns the words under it."""
    size = CROP_SIZE
    labels = list(next(iter(shown.values())))
    cells, words = [], []
    for row, (name, rival, ahead) in enumerate(rows):
        frame = shown[name]
        ours, theirs, truth = frame[OURS[0]], frame[rival], frame["progressive frame"]
        top, left = best_crop(ours, theirs, truth, size) if ahead else best_crop(theirs, ours, truth, size)
        window = (slice(top, top + size), slice(left, left + size))
        cells.append([picture.zoom(picture.rgb(frame[label][window]), CROP_ZOOM) for label in labels])
        scored = ", ".join(f"{label.partition(',')[0]} {crop_psnr(frame[label][window], truth[window]):.1f}"
                           for label in labels[1:])
        words.append(f"row {row + 1}, the {name} clip ({deinterlacers.field_name(fields[name])} field kept), where the "
                     f"plug-in {'leads' if ahead else 'trails'} {rival} by most: the window at column {left}, row "
                     f"{top}, where its error is {'smallest' if ahead else 'largest'} beside {rival}'s (PSNR in dB: "
                     f"{scored})")
    picture.write_png(CROP, picture.grid(cells))
    return (f"The crops: {size}x{size} pixels of frame {CROP_FRAME} of a clip, zoomed {CROP_ZOOM}x; left to right: "
            "the progressive frame, fendrel at its default threshold, " + ", ".join(labels[2:])
            + "; " + "; ".join(words) + ". Each row's clip and window are picked from the scores.")


def table(title, methods, clips, column):
    lines = [f"| {title} | " + " | ".join(clips) + " |", "|---|" + "---|" * len(clips)]
    for method in methods:
        row = [column(method, clip) for clip in clips]
        lines.append(f"| {method} | " + " | ".join(row) + " |")
    return lines


def standing(found, names):
    """Lines of a table: on each clip, the plug-in at its default among the
    methods (the run at -1 aside) by PSNR, beside the closest and bwdif."""
    ranked = [m for m in METHODS if m not in OURS[1:]]
    lines = [f"| PSNR of {OURS[0]} | " + " | ".join(names) + " |", "|---|" + "---|" * len(names)]
    places, behind, beside = [], [], []
    for name in names:
        order = sorted(ranked, key=lambda m: -found[m, name][0])
        ours = found[OURS[0], name][0]
        nearest = closest(found, name)
        places.append(f"{order.index(OURS[0]) + 1} of {len(ranked)}")
        behind.append(f"{ours - found[nearest, name][0]:+.2f} ({nearest})")
        beside.append(f"{ours - found['bwdif', name][0]:+.2f}")
    lines += ["| place, 1 the closest | " + " | ".join(places) + " |",
              "| dB beside the closest other method | " + " | ".join(behind) + " |",
              "| dB beside bwdif | " + " | ".join(beside) + " |"]
    return lines


def stop_wine():
    subprocess.run("timeout 20 wineserver -w || wineserver -k", shell=True, capture_output=True)


def main():
    build = speed.arguments("bench/quality", __doc__).build
    work = os.path.join(build.folder, "quality")
    os.makedirs(work, exist_ok=True)
    os.environ["WINEPREFIX"] = os.path.join(build.folder, "wine-scripts")
    atexit.register(stop_wine)
    found, fields, orders, shown = {}, {}, set(), {}
    for name, make in CLIPS:
        print(f"quality: {name}", file=sys.stderr)
        progressive = make(2 * WOVEN)
        woven = picture.weave(progressive)
        order = deinterlacers.field_order(woven, progressive)
        results = {name: run_plugin(build, work, woven, t) for name, t in zip(OURS, (build.default, speed.EVERY_PIXEL))}
        # At the default most pixels of the rebuilt rows pass through as they
        # were; the run that rebuilds every one shows which field was kept.
        field = deinterlacers.kept_field(woven, results[OURS[1]])
        if field is None or deinterlacers.kept_field(woven, results[OURS[0]]) not in (field, None):
            fail(f"the plug-in's output of {name} keeps neither field as it was")
        for method in FFMPEG:
            results[method] = deinterlacers.ffmpeg(deinterlacers.ffmpeg_settings(method, order), woven, order, field)
        results["line average"] = line_average(woven, field)
        # The progressive frames whose rows the kept field holds: the earlier
        # of each pair where it came first.
        references = progressive[(field if order == "tff" else 1 - field)::2][:WOVEN]
        for method in METHODS:
            found[method, name] = scores(results[method], references)
        fields[name] = field
        orders.add(order)
        shown[name] = {"progressive frame": references[CROP_FRAME], OURS[0]: results[OURS[0]][CROP_FRAME]}
        shown[name].update((method, results[method][CROP_FRAME]) for method in METHODS if method not in OURS)

    names = [name for name, _ in CLIPS]
    kept = {fields[name] for name in names}
    rows = crop_rows(found, names)
    crop_text = write_crop(shown, rows, fields)
    settings = ", ".join(f"`{deinterlacers.ffmpeg_settings(method, order)}`"
                         for method in FFMPEG for order in sorted(orders))
    generated = [f"Frames {SCORED[0]} to {SCORED[-1]} of each clip; the plug-in (32-bit DLL in filterhost, its default "
                 f"threshold {build.default}) kept the "
                 + ("top" if kept == {0} else "bottom" if kept == {1} else "top or bottom")
                 + " field, and every method kept the same. FFmpeg's filters ran as " + settings
                 + ": told the clips' field order and giving one output per field, of which the one that kept "
                 "the plug-in's field is scored (each output checked to hold its field row for row as woven).", ""]
    generated += table("PSNR (dB), higher is closer", METHODS, names,
                       lambda m, c: f"{found[m, c][0]:.2f}")
    generated += [""] + standing(found, names) + [""]
    generated += table("SSIM, 1 is equal", METHODS, names, lambda m, c: f"{found[m, c][1]:.4f}")
    generated += ["", crop_text, "", "![Crops of " + ", ".join(f"the {name}" for name, _, _ in rows) + "](quality-crop.png)"]
    speed.rewrite_marked(DOC, "\n".join(generated), BEGIN, END)
    print("\n".join(generated))


if __name__ == "__main__":
    main()
