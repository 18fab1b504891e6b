"""The kinds of interlaced clips users bring, made from FFmpeg's own
sources, for the tests that run the routes and the pages' commands on them:

    hd-tff      1920x1080 25i, top field first, H.264 + AAC in MP4, BT.709
    sd-bff      720x576 25i, bottom field first, SAR 16:15, H.264 + AAC in MP4,
                BT.601 (bt470bg)
    dv          PAL DV (720x576 25i, bottom field first, 4:2:0) in AVI with
                16-bit PCM, untagged (DV carries no colour tags), BT.601
    prores      ProRes 422 HQ, 10-bit 4:2:2, 1920x1080 25i top field first,
                24-bit PCM in MOV, BT.709
    anamorphic  1440x1080 SAR 4:3 29.97i, top field first, H.264 + AAC in MP4,
                BT.709
    width852    852x480 29.97i (a width not a multiple of 16), top field
                first, H.264 + AAC in MP4, BT.601 (smpte170m)

Each lasts SECONDS or a little more (whole frames), with a 440 Hz tone in
stereo at 48 kHz as long as the video. Every frame is woven field-true: each
field is its own moment of testsrc2 panning sideways at the field rate
(fendrel.clip.woven_frames, in the clip's field order), made 4:2:0 (or
4:2:2) field by field. The top rows hold still colour bars of known colours
(BARS, where bars() says) and under them a still grey ramp (real 10-bit
levels in the 10-bit clip); the rest moves, so that it combs.

A clip is made once and kept in the folder given (the tests use the build
folder's userclips/): its name holds a digest of how it is made, so that a
change of the recipe makes it anew, and it is written under a temporary
name and put in place whole, so that tests run side by side can share it.

    python3 -m fendrel.userclips FOLDER [KIND...]    make them, print the paths
    python3 -m fendrel.userclips --facts [KIND...]   print what a test checks (JSON)
"""
import argparse
import collections
import fractions
import hashlib
import json
import os
import struct

from fendrel import clip, video
from fendrel.command import fail, run

SECONDS = 3
SAMPLE_RATE, CHANNELS = 48000, 2

# What a test checks of a kind, named as ffprobe names them: rate as
# r_frame_rate, order "tff" or "bff" (the frames' flags; field_order is the
# stream's, None where the file does not say), sar as sample_aspect_ratio,
# matrix/primaries/transfer as color_space/color_primaries/color_transfer
# (the pixels are made with matrix; tagged says whether the file says so),
# depth in bits, the codecs and the container (also the file's extension).
Kind = collections.namedtuple("Kind", "name container width height rate order field_order sar matrix primaries "
                                      "transfer tagged depth pix_fmt video_codec audio_codec")

KINDS = {kind.name: kind for kind in [
    Kind("hd-tff", "mp4", 1920, 1080, "25/1", "tff", "tt", "1:1", "bt709", "bt709", "bt709", True, 8,
         "yuv420p", "h264", "aac"),
    Kind("sd-bff", "mp4", 720, 576, "25/1", "bff", "bb", "16:15", "bt470bg", "bt470bg", "bt709", True, 8,
         "yuv420p", "h264", "aac"),
    Kind("dv", "avi", 720, 576, "25/1", "bff", None, "16:15", "bt470bg", None, None, False, 8,
         "yuv420p", "dvvideo", "pcm_s16le"),
    Kind("prores", "mov", 1920, 1080, "25/1", "tff", "tt", "1:1", "bt709", "bt709", "bt709", True, 10,
         "yuv422p10le", "prores", "pcm_s24le"),
    Kind("anamorphic", "mp4", 1440, 1080, "30000/1001", "tff", "tt", "4:3", "bt709", "bt709", "bt709", True, 8,
         "yuv420p", "h264", "aac"),
    Kind("width852", "mp4", 852, 480, "30000/1001", "tff", "tt", "1:1", "smpte170m", "smpte170m", "smpte170m",
         True, 8, "yuv420p", "h264", "aac"),
]}

# The still bars, left to right, in 8-bit RGB: full white, the primaries and
# their mixes, black. A wrong matrix moves them far (BT.709's green read as
# BT.601 is (0, 213, 0)).
BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0), (255, 0, 255), (255, 0, 0), (0, 0, 255),
        (0, 0, 0)]
# Pixels at the bars' edges left out of bars(): the chroma of a 4:2:0 field
# and the codecs' blocks reach a few pixels across an edge.
MARGIN = 8
# How far a bar's mean colour may be from its own in a clip and in a file
# made of it right: 8-bit Y'CbCr rounds saturated colours up to 1 off, and
# a lossy codec adds a little.
BAR_TOLERANCE = 1.5
# swscale's exact conversions: its fast ones are up to 3 off on saturated
# colours each way, these within 1 there and back.
ACCURATE = "accurate_rnd+full_chroma_int"
# The recipe's own version, in the clips' names: raise it when a change of
# the code changes the clips in a way the digest does not see.
RECIPE = 1


def frames(kind):
    """The number of interlaced frames: SECONDS, rounded up to whole frames."""
    rate = fractions.Fraction(kind.rate)
    return -(-SECONDS * rate.numerator // rate.denominator)


def seconds(kind):
    """How long the clip lasts (its video and its sound)."""
    return frames(kind) / fractions.Fraction(kind.rate)


def regions(kind):
    """The still rows (bars from 0, then the ramp) and where the moving part
    begins: (bars_end, ramp_end), multiples of 4 rows so that a field's 4:2:0
    chroma rows do not straddle them."""
    bars_end = kind.height // 4 // 4 * 4
    return bars_end, bars_end + kind.height // 16 // 4 * 4


def bars(kind):
    """Each bar's inner rectangle (x0, y0, x1, y1, rows y0 to y1 - 1) and its
    RGB colour, 8 bits a channel."""
    bars_end, _ = regions(kind)
    edges = [i * kind.width // len(BARS) for i in range(len(BARS) + 1)]
    return [((left + MARGIN, MARGIN, right - MARGIN, bars_end - MARGIN), colour)
            for left, right, colour in zip(edges, edges[1:], BARS)]


def swscale_matrix(kind):
    """The matrix as FFmpeg's scale filter names it."""
    return "bt709" if kind.matrix == "bt709" else "bt601"


def bar_errors(path, kind, matrix=None, frame=0):
    """How far each bar's mean colour in a frame of path (the kind's clip,
    or a file made of it at the same size) is from the bar's own colour, in
    8-bit RGB (its channel furthest off), decoded with the kind's matrix or
    the one given (as swscale_matrix names it). The kinds' own clips are
    within BAR_TOLERANCE with their matrix and more than 20 off with the
    other."""
    import numpy as np
    matrix = matrix or swscale_matrix(kind)
    data = run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-vf",
                f"select=eq(n\\,{frame}),scale=interl=1:in_color_matrix={matrix}:in_range=tv:flags={ACCURATE}",
                "-frames:v", "1", "-pix_fmt", "rgb24", "-f", "rawvideo", "-"], binary=True)[0]
    picture = np.frombuffer(data, np.uint8).reshape(kind.height, kind.width, 3).astype(np.int32)
    return [float(np.abs(picture[y0:y1, x0:x1].reshape(-1, 3).mean(axis=0) - colour).max())
            for (x0, y0, x1, y1), colour in bars(kind)]


def source_format(kind):
    """The packed format the progressive frames are made and woven in."""
    return "rgba64le" if kind.depth > 8 else "bgra"


def still_rows(kind):
    """The bytes of the still rows, in source_format: the bars, then a grey
    ramp from black at the left to white at the right."""
    deep = kind.depth > 8
    top = 0xFFFF if deep else 0xFF

    def pixel(r, g, b):
        return struct.pack("<4H", r, g, b, top) if deep else bytes((b, g, r, top))

    scale = 257 if deep else 1
    edges = [i * kind.width // len(BARS) for i in range(len(BARS) + 1)]
    bar_row = b"".join(pixel(*(scale * c for c in colour)) * (right - left)
                       for left, right, colour in zip(edges, edges[1:], BARS))
    ramp_row = b"".join(pixel(*3 * [x * top // (kind.width - 1)]) for x in range(kind.width))
    bars_end, ramp_end = regions(kind)
    return bar_row * bars_end + ramp_row * (ramp_end - bars_end)


def progressive(kind):
    """The moments the fields are taken from: testsrc2 panning at the field
    rate, under the still rows."""
    still = still_rows(kind)
    rate = 2 * fractions.Fraction(kind.rate)
    for frame in video.panning(kind.width, kind.height, 2 * frames(kind), f"{rate.numerator}/{rate.denominator}",
                               source_format(kind)):
        yield still + frame[len(still):]


def encoder(kind, path):
    """The ffmpeg command that makes path of the woven frames on its
    standard input."""
    matrix = swscale_matrix(kind)
    tags = (f",setparams=colorspace={kind.matrix}:color_primaries={kind.primaries}:color_trc={kind.transfer}"
            if kind.tagged else "")
    convert = (f"setfield={kind.order},scale=interl=1:out_color_matrix={matrix}:out_range=tv:flags={ACCURATE},"
               f"format={kind.pix_fmt},setsar={kind.sar.replace(':', '/')}{tags}")
    order = kind.order[0] * 2
    codec = {
        # The order in the stream's picture timing, which is where FFmpeg
        # reads it from (without it an H.264 stream reads as "tt").
        "h264": ["libx264", "-crf", "12", "-flags", "+ildct+ilme", "-x264-params", f"{kind.order}=1:pic-struct=1",
                 "-field_order", order],
        "dvvideo": ["dvvideo", "-flags", "+ildct"],
        "prores": ["prores_ks", "-profile:v", "3", "-vendor", "apl0", "-flags", "+ildct", "-field_order", order],
    }[kind.video_codec]
    audio = ["-c:a", kind.audio_codec] + (["-b:a", "192k"] if kind.audio_codec == "aac" else [])
    return ["ffmpeg", "-v", "error", "-nostdin", "-y",
            "-f", "rawvideo", "-pix_fmt", source_format(kind), "-s", f"{kind.width}x{kind.height}",
            "-r", kind.rate, "-i", "-",
            "-f", "lavfi", "-i", f"sine=frequency=440:sample_rate={SAMPLE_RATE}:duration={float(seconds(kind))}",
            "-vf", convert, "-c:v", *codec, "-ac", str(CHANNELS), *audio, "-f", kind.container, path]


def path(kind, folder):
    """Where the clip of the kind is kept in folder (see the module's text)."""
    recipe = repr((RECIPE, kind, BARS, SECONDS, encoder(kind, "OUT"))).encode()
    return os.path.join(folder, f"{kind.name}-{hashlib.sha256(recipe).hexdigest()[:12]}.{kind.container}")


def make(name, folder):
    """The path of the clip of the kind named, made in folder if it is not
    there yet."""
    if name not in KINDS:
        fail(f"no kind of clip \"{name}\" (the kinds: {', '.join(KINDS)})")
    kind = KINDS[name]
    final = path(kind, folder)
    if os.path.isfile(final):
        return final
    os.makedirs(folder, exist_ok=True)
    partial = f"{final}.{os.getpid()}.partial"
    video.encode(encoder(kind, partial),
                 clip.woven_frames(progressive(kind), kind.width, kind.height, kind.order,
                                   clip.PIXEL_BYTES[source_format(kind)]), partial)
    os.replace(partial, final)
    return final


def facts(kind):
    """What a test checks of the kind, as a plain record (JSON)."""
    return {**kind._asdict(), "frames": frames(kind), "seconds": float(seconds(kind)),
            "sample_rate": SAMPLE_RATE, "channels": CHANNELS,
            "bars": [{"rectangle": list(rectangle), "rgb": list(colour)} for rectangle, colour in bars(kind)],
            "still_rows": regions(kind)[1]}


def main():
    parser = argparse.ArgumentParser(prog="python3 -m fendrel.userclips", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder", metavar="FOLDER", nargs="?", help="where the clips are made and kept")
    parser.add_argument("kinds", metavar="KIND", nargs="*", help="the kinds (all unless named)")
    parser.add_argument("--facts", action="store_true", help="print what a test checks of each kind, as JSON")
    args = parser.parse_args()
    names = args.kinds
    if args.facts:
        # Without a folder, the first name is a kind.
        names = ([args.folder] if args.folder else []) + names
    for name in names:
        if name not in KINDS:
            fail(f"no kind of clip \"{name}\" (the kinds: {', '.join(KINDS)})")
    names = names or list(KINDS)
    if args.facts:
        print(json.dumps({name: facts(KINDS[name]) for name in names}, indent=1))
    elif not args.folder:
        fail("give the FOLDER the clips are kept in")
    else:
        for name in names:
            print(make(name, args.folder))


if __name__ == "__main__":
    main()
