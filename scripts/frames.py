#!/usr/bin/python3
"""Raw 32-bit BGRA clips as numpy arrays: reading and writing them, weaving
progressive frames into interlaced ones and reading their field order back,
finding which field a deinterlacer kept, FFmpeg's deinterlacers on
full-resolution RGB told the clip's field order, and PNG files that come out
byte for byte the same on every run. Used by the demo, the dialog
screenshot, bench/quality.py and bench/compare (which times the same FFmpeg
deinterlacers).

    scripts/frames.py weave PROGRESSIVE.bgra WIDTHxHEIGHT INTERLACED.bgra

weaves a clip and checks the result row by row.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import numpy as np


def parse_size(text):
    width, _, height = text.partition("x")
    if not (width.isdigit() and height.isdigit()) or int(width) < 1 or int(height) < 2:
        sys.exit(f"frames: size must be WIDTHxHEIGHT, not \"{text}\"")
    return int(width), int(height)


def read_clip(path, width, height):
    """The frames of a raw BGRA file, as an array (frames, rows, columns, 4)."""
    data = np.fromfile(path, dtype=np.uint8)
    frame_bytes = width * height * 4
    if data.size == 0 or data.size % frame_bytes:
        sys.exit(f"frames: {path} is not a whole number of {width}x{height} BGRA frames")
    return data.reshape(-1, height, width, 4)


def write_clip(path, frames):
    np.ascontiguousarray(frames, dtype=np.uint8).tofile(path)


# The field order weave() gives: the top field (the even rows) first.
WOVEN_ORDER = "tff"


def weave(progressive):
    """Interlaced frame i: its even rows from progressive frame 2i, its odd
    rows from frame 2i + 1, each row exactly as that frame has it (top field
    first)."""
    count = len(progressive) // 2
    woven = progressive[0:2 * count:2].copy()
    woven[:, 1::2] = progressive[1:2 * count:2, 1::2]
    return woven


def mismatched_frame(woven, progressive, first=0):
    """The first woven frame i that does not hold, row for row, progressive
    frame 2i's rows of the first field (0 the even rows, 1 the odd) and frame
    2i + 1's other rows; None when every frame does."""
    for i, frame in enumerate(woven):
        if not (np.array_equal(frame[first::2], progressive[2 * i, first::2])
                and np.array_equal(frame[1 - first::2], progressive[2 * i + 1, 1 - first::2])):
            return i
    return None


def check_woven(woven, progressive):
    i = mismatched_frame(woven, progressive)
    if i is not None:
        sys.exit(f"frames: woven frame {i} does not hold progressive frames {2 * i} and {2 * i + 1} row for row")


def field_order(woven, progressive):
    """The field order the woven clip shows against its progressive frames:
    "tff" when each frame's even rows are from the earlier of its two
    moments, "bff" when its odd rows are. A clip that shows neither, or both
    (nothing moved between its fields), ends the script."""
    orders = [order for first, order in ((0, "tff"), (1, "bff")) if mismatched_frame(woven, progressive, first) is None]
    if len(orders) != 1:
        sys.exit("frames: the woven clip shows " + ("neither field order" if not orders else "no motion between its fields")
                 + " against its progressive frames")
    return orders[0]


def kept_field(source, result):
    """0 when every even row of result equals the source's (the top field
    kept), 1 for the odd rows, None when neither holds. The first and last
    two rows are left out: a deinterlacer may fill the frame's edge rows in
    its own way."""
    height = source.shape[-3]
    inner = slice(2, height - 2)
    rows = np.arange(height)[inner]
    same = np.all(source[..., inner, :, :] == result[..., inner, :, :], axis=(-1, -2))
    same = np.all(same.reshape(-1, len(rows)), axis=0)
    fields = [parity for parity in (0, 1) if same[rows % 2 == parity].all()]
    return fields[0] if len(fields) == 1 else None


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def ffmpeg_frames(source, width, height, count):
    """The first frames of an FFmpeg source such as testsrc2=size=...:rate=50,
    made straight in BGRA."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "clip.bgra")
        run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", str(count),
             "-pix_fmt", "bgra", "-f", "rawvideo", path])
        return read_clip(path, width, height)


# FFmpeg's deinterlacers, each set to give one output frame per input frame,
# as the plug-in does: bench/compare times them so.
FFMPEG_DEINTERLACERS = {
    "bwdif": "bwdif=mode=send_frame",
    "yadif": "yadif=mode=send_frame",
    "w3fdif": "w3fdif=mode=frame",
    "estdif": "estdif=mode=frame",
}
# The same deinterlacers giving one output frame per field, as they are
# scored and shown: the first output of each frame keeps the field that came
# first, the second the other, so that told the clip's true field order each
# keeps either field with its true neighbours in time.
FFMPEG_FIELD_MODES = {
    "bwdif": "bwdif=mode=send_field",
    "yadif": "yadif=mode=send_field",
    "w3fdif": "w3fdif=mode=field",
    "estdif": "estdif=mode=field",
}


def ffmpeg_settings(name, order):
    """The deinterlacer with one output per field, told the field order
    ("tff" or "bff")."""
    return f"{FFMPEG_FIELD_MODES[name]}:parity={order}"


def field_name(field):
    return "top" if field == 0 else "bottom"


def ffmpeg_deinterlace(settings, woven, order, field):
    """An FFmpeg deinterlacer (its filter and options, as ffmpeg_settings
    gives them) on planar RGB (full resolution, so that no colour is shared
    between rows) over a clip woven in the given field order; the outputs
    that keep the given field (0 top, 1 bottom), one per frame.

    The outputs are checked against the weave: two for each frame, the first
    holding, row for row, the frame's field that came first in the weave and
    the second the other one. Settings that give one output per frame, or a
    field order other than the weave's, fail this."""
    height, width = woven.shape[1:3]
    chain = f"format=gbrp,{settings},format=bgra"
    with tempfile.TemporaryDirectory() as folder:
        source, result = os.path.join(folder, "in.bgra"), os.path.join(folder, "out.bgra")
        write_clip(source, woven)
        run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", f"{width}x{height}",
             "-i", source, "-vf", chain, "-f", "rawvideo", "-pix_fmt", "bgra", result])
        outputs = read_clip(result, width, height)
    if len(outputs) != 2 * len(woven):
        sys.exit(f"frames: {settings} gave {len(outputs)} frames for {len(woven)}, not one for each field")
    first = 0 if order == "tff" else 1
    for k, output in enumerate(outputs):
        kept = first if k % 2 == 0 else 1 - first
        if not np.array_equal(output[kept::2], woven[k // 2, kept::2]):
            sys.exit(f"frames: {settings} on a clip woven {order}: output {k} does not hold the "
                     f"{field_name(kept)} field of frame {k // 2} as it was, so the field order or the mode it "
                     "was given is not the clip's")
    return outputs[(0 if field == first else 1)::2]


def write_png(path, rgb):
    """An 8-bit RGB PNG with no metadata (no time, no text), so that the same
    pixels give the same bytes."""
    rgb = np.ascontiguousarray(rgb, dtype=np.uint8)
    height, width = rgb.shape[:2]
    rows = np.concatenate([np.zeros((height, 1), np.uint8), rgb.reshape(height, width * 3)], axis=1)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(rows.tobytes(), 9)))
        out.write(chunk(b"IEND", b""))


def rgb(frame):
    """A BGRA frame as RGB for a picture."""
    return frame[..., 2::-1]


def zoom(picture, factor):
    """Each pixel as a factor x factor square: rows stay visible."""
    return picture.repeat(factor, axis=0).repeat(factor, axis=1)


def shrink(picture, factor):
    """The mean of each factor x factor square."""
    height, width = (picture.shape[0] // factor) * factor, (picture.shape[1] // factor) * factor
    blocks = picture[:height, :width].astype(np.float64)
    blocks = blocks.reshape(height // factor, factor, width // factor, factor, -1)
    return np.round(blocks.mean(axis=(1, 3))).astype(np.uint8)


def frame_box(picture, top, left, height, width, colour=(255, 255, 255)):
    """Draws the outline of a rectangle into an RGB picture."""
    picture[top, left:left + width] = colour
    picture[top + height - 1, left:left + width] = colour
    picture[top:top + height, left] = colour
    picture[top:top + height, left + width - 1] = colour


def grid(cells, gap=8, background=255):
    """Pictures laid out in rows of a table (a list of rows of RGB pictures),
    with white gaps between them."""
    heights = [max(cell.shape[0] for cell in row) for row in cells]
    widths = [max(row[i].shape[1] for row in cells) for i in range(len(cells[0]))]
    out = np.full((sum(heights) + gap * (len(heights) - 1), sum(widths) + gap * (len(widths) - 1), 3),
                  background, np.uint8)
    top = 0
    for row, height in zip(cells, heights):
        left = 0
        for cell, width in zip(row, widths):
            out[top:top + cell.shape[0], left:left + cell.shape[1]] = cell
            left += width + gap
        top += height + gap
    return out


def main():
    if len(sys.argv) != 5 or sys.argv[1] != "weave":
        sys.exit(f"usage: {sys.argv[0]} weave PROGRESSIVE.bgra WIDTHxHEIGHT INTERLACED.bgra")
    width, height = parse_size(sys.argv[3])
    progressive = read_clip(sys.argv[2], width, height)
    woven = weave(progressive)
    write_clip(sys.argv[4], woven)
    check_woven(read_clip(sys.argv[4], width, height), progressive)


if __name__ == "__main__":
    main()
