"""How close the plug-in's frames come to the truth, beside FFmpeg's
deinterlacers: PSNR and SSIM against the progressive frames each interlaced
clip was woven from. Rewrites the part of docs/quality.md between its two
marker lines, and docs/quality-crop.png.

    bench/quality [BUILD_DIR]      (default: build, as scripts/test builds it)

Five clips of 720x576, each 16 progressive frames at 50 per second woven into
8 interlaced ones (every even row from one frame, every odd row from the
next): testsrc2, FFmpeg's mandelbrot zooming in, a chart of bars rotating
about its centre (twice: edges starting at 35 and at 70 degrees from the
horizontal), and a photograph (the one scipy ships) panned and rotated a
little every frame. A deinterlacer keeps one field of each frame and rebuilds
the other, so each method is scored against the progressive frame whose rows
it kept. Which field the plug-in keeps depends on the row order filterhost
hands it; it is read off its output, and FFmpeg's filters are told to keep
the same one (their output is checked for it). FFmpeg's filters run on
planar RGB, so that no colour is shared between rows.

Scores are over whole frames (the kept rows, equal in all methods, count
too), frames 1 to 6 of each clip (the first and last have no neighbour on
one side, which the temporal filters need): PSNR of the mean squared error of
R, G and B; SSIM on the luma (BT.601 weights) with the usual 11x11 Gaussian
window (sigma 1.5), averaged over the frames.
Runs with Debian's python3 (python3-numpy, python3-scipy) and needs the
32-bit DLL and filterhost built.
"""
import atexit
import bz2
import os
import subprocess
import sys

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
THRESHOLDS = [speed.DEFAULT, speed.EVERY_PIXEL]
OURS = [f"fendrel, threshold {t}" for t in THRESHOLDS]  # the first is the default
FFMPEG = list(deinterlacers.FFMPEG)


def rotating_bars(slope, count):
    """Bars 40 pixels apart whose edges start at the given angle from the
    horizontal (in degrees) and turn 0.25 degrees a frame about the centre,
    drawn at 4x4 samples a pixel so that their edges are smooth."""
    samples = 4
    ys, xs = np.mgrid[0:HEIGHT * samples, 0:WIDTH * samples].astype(np.float64)
    ys = (ys + 0.5) / samples - HEIGHT / 2
    xs = (xs + 0.5) / samples - WIDTH / 2
    dark, light = np.array([40, 30, 110]), np.array([235, 225, 190])  # BGR
    clip = np.empty((count, HEIGHT, WIDTH, 4), np.uint8)
    for t in range(count):
        angle = np.radians(slope - 90 + 0.25 * t)
        across = xs * np.cos(angle) + ys * np.sin(angle)
        on = (np.floor(across / 20) % 2).reshape(HEIGHT, samples, WIDTH, samples).mean(axis=(1, 3))
        clip[t, ..., :3] = np.round(dark + on[..., None] * (light - dark))
        clip[t, ..., 3] = 255
    return clip


def panned_photograph(count):
    """scipy's photograph of a raccoon (1024x768), a 720x576 window of it
    moving 1.5 pixels right and 0.5 down and turning 0.1 degrees a frame."""
    import scipy.misc
    path = os.path.join(os.path.dirname(scipy.misc.__file__), "face.dat")
    with open(path, "rb") as f:
        photo = np.frombuffer(bz2.decompress(f.read()), np.uint8).reshape(768, 1024, 3).astype(np.float64)
    clip = np.empty((count, HEIGHT, WIDTH, 4), np.uint8)
    centre = np.array([HEIGHT / 2, WIDTH / 2])
    for t in range(count):
        angle = np.radians(0.1 * t)
        turn = np.array([[np.cos(angle), -np.sin(angle)], [np.sin(angle), np.cos(angle)]])
        where = np.array([90 + 0.5 * t, 140 + 1.5 * t]) + centre
        offset = where - turn @ centre
        for channel in range(3):
            picked = ndimage.affine_transform(photo[..., channel], turn, offset, output_shape=(HEIGHT, WIDTH),
                                              order=3, mode="nearest")
            clip[t, ..., 2 - channel] = np.clip(np.round(picked), 0, 255)
        clip[t, ..., 3] = 255
    return clip


def lavfi(source):
    return lambda count: picture.frames(b"".join(clip.lavfi_frames(source, WIDTH, HEIGHT, count)), WIDTH, HEIGHT)


CLIPS = [
    ("testsrc2", lavfi(f"testsrc2=size={WIDTH}x{HEIGHT}:rate=50")),
    ("mandelbrot", lavfi(f"mandelbrot=size={WIDTH}x{HEIGHT}:rate=50:end_pts=10")),
    ("bars at 35 degrees", lambda count: rotating_bars(35, count)),
    ("bars at 70 degrees", lambda count: rotating_bars(70, count)),
    ("panned photograph", panned_photograph),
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
    squared error."""
    gain = squared_error(theirs, reference).sum(axis=-1) - squared_error(ours, reference).sum(axis=-1)
    sums = ndimage.uniform_filter(gain, size, mode="constant")
    half = size // 2
    inner = sums[half:HEIGHT - half:step, half:WIDTH - half:step]
    row, column = np.unravel_index(np.argmax(inner), inner.shape)
    return row * step, column * step


def crop_psnr(result, reference):
    mse = squared_error(result, reference).mean()
    return float("inf") if mse == 0 else 10 * np.log10(255 ** 2 / mse)


def write_crop(name, results, references, field):
    """The crop where the plug-in at its default does best against bwdif, in
    the middle scored frame: truth, plug-in, bwdif and line average, 4x."""
    i = SCORED[len(SCORED) // 2]
    shown = [("progressive frame", references[i]), (OURS[0], results[OURS[0]][i]),
             ("bwdif", results["bwdif"][i]), ("line average", results["line average"][i])]
    size = 48
    top, left = best_crop(shown[1][1], shown[2][1], shown[0][1], size)
    cells = [picture.zoom(picture.rgb(frame[top:top + size, left:left + size]), 4) for _, frame in shown]
    picture.write_png(CROP, picture.grid([cells]))
    parts = [f"{label} ({crop_psnr(frame[top:top + size, left:left + size], shown[0][1][top:top + size, left:left + size]):.1f} dB)"
             if label != "progressive frame" else label for label, frame in shown]
    return (f"The crop: {size}x{size} pixels at column {left}, row {top} of frame {i} of the {name} clip "
            f"({'top' if field == 0 else 'bottom'} field kept), zoomed 4x; left to right: " + ", ".join(parts)
            + ". It is the window of that frame where the plug-in's error is smallest beside bwdif's.")


def table(title, methods, clips, column):
    lines = [f"| {title} | " + " | ".join(clips) + " |", "|---|" + "---|" * len(clips)]
    for method in methods:
        row = [column(method, clip) for clip in clips]
        lines.append(f"| {method} | " + " | ".join(row) + " |")
    return lines


def stop_wine():
    subprocess.run("timeout 20 wineserver -w || wineserver -k", shell=True, capture_output=True)


def main():
    build = speed.build_folder("bench/quality", __doc__)
    work = os.path.join(build, "quality")
    os.makedirs(work, exist_ok=True)
    os.environ["WINEPREFIX"] = os.path.join(build, "wine-scripts")
    atexit.register(stop_wine)
    methods = OURS + FFMPEG + ["line average"]
    found, fields = {}, {}
    crop_text = ""
    for name, make in CLIPS:
        print(f"quality: {name}", file=sys.stderr)
        progressive = make(2 * WOVEN)
        woven = picture.weave(progressive)
        results = {name: run_plugin(build, work, woven, t) for name, t in zip(OURS, THRESHOLDS)}
        # At the default most pixels of the rebuilt rows pass through as they
        # were; the run that rebuilds every one shows which field was kept.
        field = deinterlacers.kept_field(woven, results[OURS[1]])
        if field is None or deinterlacers.kept_field(woven, results[OURS[0]]) not in (field, None):
            fail(f"the plug-in's output of {name} keeps neither field as it was")
        for method in FFMPEG:
            results[method] = deinterlacers.ffmpeg(method, woven, field)
        results["line average"] = line_average(woven, field)
        references = progressive[field::2][:WOVEN]
        for method in methods:
            found[method, name] = scores(results[method], references)
        fields[name] = field
        if name == "bars at 35 degrees":
            crop_text = write_crop(name, results, references, field)

    names = [name for name, _ in CLIPS]
    kept = {fields[name] for name in names}
    generated = [f"Frames {SCORED[0]} to {SCORED[-1]} of each clip; the plug-in (32-bit DLL in filterhost) kept the "
                 + ("top" if kept == {0} else "bottom" if kept == {1} else "top or bottom")
                 + " field, and every method kept the same.", ""]
    generated += table("PSNR (dB), higher is closer", methods, names,
                       lambda m, c: f"{found[m, c][0]:.2f}")
    generated += [""]
    generated += table("SSIM, 1 is equal", methods, names, lambda m, c: f"{found[m, c][1]:.4f}")
    generated += ["", crop_text, "", "![A crop of the bars at 35 degrees](quality-crop.png)"]
    speed.rewrite_marked(DOC, "\n".join(generated), BEGIN, END)
    print("\n".join(generated))


if __name__ == "__main__":
    main()
