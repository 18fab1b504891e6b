"""Clips as numpy arrays (frames, rows, columns, 4 bytes of BGRA), the
panned photograph (natural footage for bench/), the pictures made of them,
and PNG files that come out byte for byte the same on every run.

    python3 -m fendrel.picture photo OUT WIDTHxHEIGHT FRAMES

writes FRAMES interlaced frames to OUT, woven from the panned photograph at
photo_scale of the frame's height (with Debian's python3: numpy, scipy).
"""
import struct
import zlib

import numpy as np

from fendrel import clip


def frames(data, width, height):
    """Raw BGRA bytes (whole frames) as an array; read-only where data is."""
    return np.frombuffer(data, np.uint8).reshape(-1, height, width, clip.BYTES_PER_PIXEL)


def read_frames(path, width, height):
    return frames(clip.read_frames(path, width, height), width, height)


def write_frames(path, array):
    clip.write_frames(path, np.ascontiguousarray(array, dtype=np.uint8).reshape(-1).data)


def panned_photograph_frames(width, height, count, scale=1.0):
    """scipy's photograph of a raccoon (1024x768) as a clip like natural
    footage, one frame at a time: a window of it, scale photo pixels to a
    frame pixel, whose centre starts at (500, 378) and moves 1.5 frame pixels
    right and 0.5 down and turns 0.1 degrees a frame (bicubic)."""
    import bz2
    import os
    import scipy.misc
    from scipy import ndimage
    path = os.path.join(os.path.dirname(scipy.misc.__file__), "face.dat")
    with open(path, "rb") as f:
        photo = np.frombuffer(bz2.decompress(f.read()), np.uint8).reshape(768, 1024, 3).astype(np.float64)
    centre = np.array([height / 2, width / 2])
    for t in range(count):
        frame = np.empty((height, width, 4), np.uint8)
        angle = np.radians(0.1 * t)
        turn = scale * np.array([[np.cos(angle), -np.sin(angle)], [np.sin(angle), np.cos(angle)]])
        where = np.array([378 + 0.5 * scale * t, 500 + 1.5 * scale * t])
        offset = where - turn @ centre
        for channel in range(3):
            picked = ndimage.affine_transform(photo[..., channel], turn, offset, output_shape=(height, width),
                                              order=3, mode="nearest")
            frame[..., 2 - channel] = np.clip(np.round(picked), 0, 255)
        frame[..., 3] = 255
        yield frame


def photo_scale(height):
    """The photograph's pixels to a frame pixel for a frame of that height,
    so that 432 of its 768 rows fill it (at most 1, a pixel for a pixel)."""
    return min(1.0, 432 / height)


def panned_photograph(width, height, count, scale=1.0):
    """The frames of panned_photograph_frames as one array."""
    return np.stack(list(panned_photograph_frames(width, height, count, scale)))


def weave(progressive):
    """The interlaced frames of an array of progressive frames, woven (and
    checked) as every clip is: see fendrel.clip."""
    height, width = progressive.shape[1:3]
    return frames(clip.weave(np.ascontiguousarray(progressive, dtype=np.uint8).reshape(-1).data, width, height),
                  width, height)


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


def png(rgb_picture):
    """An 8-bit RGB PNG with no metadata (no time, no text), so that the same
    pixels give the same bytes."""
    picture = np.ascontiguousarray(rgb_picture, dtype=np.uint8)
    height, width = picture.shape[:2]
    rows = np.concatenate([np.zeros((height, 1), np.uint8), picture.reshape(height, width * 3)], axis=1)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows.tobytes(), 9)) + chunk(b"IEND", b""))


def write_png(path, rgb_picture):
    clip.write_frames(path, png(rgb_picture))


def main():
    import argparse
    from fendrel.command import fail
    parser = argparse.ArgumentParser(prog="python3 -m fendrel.picture", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sources = parser.add_subparsers(dest="source", required=True)
    sub = sources.add_parser("photo", help="woven from the panned photograph")
    sub.add_argument("out", metavar="OUT")
    sub.add_argument("size", metavar="WIDTHxHEIGHT")
    sub.add_argument("frames", metavar="FRAMES", type=int, help="interlaced frames to write")
    args = parser.parse_args()
    width, height = clip.parse_size(args.size)
    if args.frames < 1:
        fail(f"FRAMES must be at least 1, not {args.frames}")
    frames = panned_photograph_frames(width, height, 2 * args.frames, photo_scale(height))
    clip.write_woven(args.out, (f.tobytes() for f in frames), width, height)


if __name__ == "__main__":
    main()
