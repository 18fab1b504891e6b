"""Raw 32-bit BGRA clips, the format of every tool of this project: sizes,
reading and writing them, and the interlaced clips every test, benchmark and
picture is made of. Plain Python, so that the Windows-side tests need no
numpy.

Every interlaced clip is woven the one way weave_pair does: interlaced frame
i has the even rows of progressive frame 2i and the odd rows of frame 2i + 1,
each row exactly as that frame has it, and each woven frame is checked for
it. Where something moves, the two fields disagree and the frame combs.

    python3 -m fendrel.clip testsrc2 OUT WIDTHxHEIGHT FRAMES [--first N]
    python3 -m fendrel.clip pattern OUT WIDTHxHEIGHT FRAMES --seed N

write FRAMES interlaced frames to OUT, woven from FFmpeg's testsrc2 at 50
frames per second (from its frame N), or from a pattern made in Python
without FFmpeg (a gradient, a moving bar and rows of noise from the seed).
"""
import argparse
import os
import random

from fendrel.command import fail, read_blocks

BYTES_PER_PIXEL = 4
# The packed pixel formats a clip is made in: BGRA, and 16 bits a channel
# for clips deeper than 8 bits.
PIXEL_BYTES = {"bgra": BYTES_PER_PIXEL, "rgba64le": 8}
# The field order of every woven clip unless told: the top field (the even
# rows) first.
WOVEN_ORDER = "tff"


def parse_size(text):
    """(width, height) of "WIDTHxHEIGHT", each at least 1."""
    width, _, height = text.partition("x")
    if not (width.isdigit() and height.isdigit()) or int(width) < 1 or int(height) < 1:
        fail(f"size must be WIDTHxHEIGHT, each at least 1, not \"{text}\"")
    return int(width), int(height)


def frame_bytes(width, height, pixel=BYTES_PER_PIXEL):
    return width * height * pixel


def read_frames(path, width, height):
    """The bytes of a raw BGRA file, which must hold whole frames of the size."""
    try:
        with open(path, "rb") as source:
            data = source.read()
    except OSError as error:
        fail(f"cannot read {path}: {error.strerror}")
    if not data or len(data) % frame_bytes(width, height):
        fail(f"{path} is not a whole number of {width}x{height} BGRA frames")
    return data


def write_frames(path, frames):
    """Writes the frames (bytes-like, or an iterable of them) to path; gives
    the number of bytes written. A file that cannot be written whole is
    removed, so that no one takes it for a whole clip."""
    if isinstance(frames, (bytes, bytearray, memoryview)):
        frames = [frames]
    try:
        out = open(path, "wb")
    except OSError as error:
        fail(f"cannot write {path}: {error.strerror}")
    written = 0
    try:
        with out:
            for frame in frames:
                written += out.write(frame)
    except BaseException as error:
        if os.path.isfile(path):
            os.remove(path)
        if isinstance(error, OSError):
            fail(f"cannot write {path}: {error.strerror}")
        raise
    return written


def weave_pair(even, odd, width, height, index=0, order=WOVEN_ORDER, pixel=BYTES_PER_PIXEL):
    """Interlaced frame index, from the progressive frames whose even and
    odd rows it takes (2 * index and 2 * index + 1 top field first, the
    other way round bottom field first): checked to hold each one's rows of
    its field. pixel is the bytes of a pixel."""
    row = width * pixel
    woven = bytearray(even)
    for top in range(row, height * row, 2 * row):
        woven[top:top + row] = odd[top:top + row]
    for y in range(height):
        source = odd if y % 2 else even
        if woven[y * row:(y + 1) * row] != source[y * row:(y + 1) * row]:
            moment = y % 2 if order == "tff" else 1 - y % 2
            fail(f"woven frame {index}, row {y} is not row {y} of progressive frame {2 * index + moment}")
    return bytes(woven)


def woven_frames(progressive, width, height, order=WOVEN_ORDER, pixel=BYTES_PER_PIXEL):
    """The interlaced frames of progressive frames (an iterable of frames,
    read as they come), one at a time, each field its own moment, the first
    in time the top field ("tff") or the bottom one ("bff"); an odd last
    frame is left out. pixel is the bytes of a pixel."""
    if order not in ("tff", "bff"):
        raise ValueError(f"field order {order!r}, not tff or bff")
    frames = iter(progressive)
    for index, first in enumerate(frames):
        second = next(frames, None)
        if second is None:
            return
        even, odd = (first, second) if order == "tff" else (second, first)
        yield weave_pair(even, odd, width, height, index, order, pixel)


def weave(progressive, width, height):
    """The interlaced frames of progressive frames (bytes, whole frames); an
    odd last frame is left out."""
    size = frame_bytes(width, height)
    view = memoryview(progressive).cast("B")
    return b"".join(woven_frames((view[i * size:(i + 1) * size] for i in range(len(view) // size)), width, height))


def write_woven(path, progressive, width, height):
    """Weaves progressive frames (an iterable of frames, read as they come)
    and writes the interlaced ones to path; gives their count."""
    return write_frames(path, woven_frames(progressive, width, height)) // frame_bytes(width, height)


def lavfi_frames(source, width, height, count, first=0, pix_fmt="bgra"):
    """The frames first to first + count - 1 of an FFmpeg source such as
    testsrc2=size=...:rate=50, made straight in BGRA (or another of
    PIXEL_BYTES), one at a time."""
    select = ["-vf", f"select=gte(n\\,{first})"] if first else []
    command = ["ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", source, *select,
               "-frames:v", str(count), "-pix_fmt", pix_fmt, "-f", "rawvideo", "-"]
    got = 0
    for frame in read_blocks(command, frame_bytes(width, height, PIXEL_BYTES[pix_fmt])):
        got += 1
        yield frame
    if got != count:
        fail(f"{source} gave {got} frames, not {count}")


def testsrc2(width, height, count, first=0):
    """Frames of FFmpeg's testsrc2 at 50 frames per second. testsrc2 draws
    only even sizes: another size is cut from the next even one up."""
    even_width, even_height = (width + 1) // 2 * 2, (height + 1) // 2 * 2
    row, even_row = width * BYTES_PER_PIXEL, even_width * BYTES_PER_PIXEL
    for frame in lavfi_frames(f"testsrc2=size={even_width}x{even_height}:rate=50", even_width, even_height,
                              count, first):
        if (even_width, even_height) != (width, height):
            frame = b"".join(frame[y * even_row:y * even_row + row] for y in range(height))
        yield frame


def pattern(width, height, count, seed):
    """Frames made in Python: a gradient that changes every second frame (so
    both fields of a woven frame agree on it and it stays below most
    thresholds), a bar that moves 5 pixels a frame (it combs) and every fifth
    row noise from the seed (above most thresholds), alpha noise too."""
    rng = random.Random(seed)
    for moment in range(count):
        out = bytearray()
        bar = (5 * moment) % width
        for y in range(height):
            for x in range(width):
                level = (3 * x + 2 * y + 7 * (moment // 2)) & 0xFF
                if bar <= x < bar + 4:
                    level = 230
                if y % 5 == 3:
                    level = rng.randrange(256)
                out += bytes((level, (level + 40 * (y & 1)) & 0xFF, (255 - level) & 0xFF, rng.randrange(256)))
        yield bytes(out)


def main():
    parser = argparse.ArgumentParser(prog="python3 -m fendrel.clip", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sources = parser.add_subparsers(dest="source", required=True)
    for name, text in (("testsrc2", "woven from FFmpeg's testsrc2"), ("pattern", "woven from a pattern (no FFmpeg)")):
        sub = sources.add_parser(name, help=text, description=text)
        sub.add_argument("out", metavar="OUT")
        sub.add_argument("size", metavar="WIDTHxHEIGHT")
        sub.add_argument("frames", metavar="FRAMES", type=int, help="interlaced frames to write")
        if name == "testsrc2":
            sub.add_argument("--first", type=int, default=0, metavar="N", help="the first progressive frame (0)")
        else:
            sub.add_argument("--seed", type=int, required=True, metavar="N", help="seed of the noise")
    args = parser.parse_args()
    width, height = parse_size(args.size)
    if args.frames < 1:
        fail(f"FRAMES must be at least 1, not {args.frames}")
    if args.source == "testsrc2" and args.first < 0:
        fail(f"--first must be at least 0, not {args.first}")
    if args.source == "testsrc2":
        progressive = testsrc2(width, height, 2 * args.frames, args.first)
    else:
        progressive = pattern(width, height, 2 * args.frames, args.seed)
    write_woven(args.out, progressive, width, height)


if __name__ == "__main__":
    main()
