"""Interlaced 4:2:0 video as a camera makes it, and FFmpeg's conversions that
keep the colour of its two fields apart.

A camera takes each field at its own moment and subsamples the field's
colour within the field, so interlaced 4:2:0 holds each field's colour in
chroma rows of its own. Converted to BGRA as if it were one picture, the
colour of the two fields is mixed, and moving edges show striped colour
fringes that no deinterlacer can take out. FFmpeg's scale=interl=1 converts
it field by field. A deinterlaced frame is one picture, and goes back to
4:2:0 as one. Both ways use BT.709, the colour of HD video.

    python3 -m fendrel.video OUT WIDTHxHEIGHT FRAMES [--audio]

writes FRAMES interlaced frames, top field first, 25 a second, to OUT: H.264
for a .mp4 or .mkv name, raw yuv420p for a .yuv one. They are woven (the one
way fendrel.clip weaves) from FFmpeg's testsrc2 panning sideways at 50 frames
per second, so that every edge moves and the fields differ in colour there,
and made 4:2:0 field by field. --audio adds a tone as AAC.
"""
import argparse
import os
import shlex
import subprocess

from fendrel import clip
from fendrel.command import fail

# Interlaced 4:2:0 to BGRA, field by field; a deinterlaced BGRA frame back
# to 4:2:0 as one picture; interlaced BGRA to 4:2:0 field by field, flagged
# top field first.
FIELDS_TO_BGRA = "scale=interl=1:in_color_matrix=bt709,format=bgra"
PICTURE_TO_YUV = "scale=out_color_matrix=bt709,format=yuv420p"
BGRA_TO_FIELDS = "setfield=tff,scale=interl=1:out_color_matrix=bt709,format=yuv420p"
TAGS = ["-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"]
RATE = 25


def panning(width, height, count, rate=2 * RATE, pix_fmt="bgra"):
    """count progressive BGRA (or pix_fmt) frames of testsrc2 at rate a
    second (50 unless told), moving sideways by 0.4% of the width a frame
    (7.68 pixels at 1920)."""
    return clip.lavfi_frames(f"testsrc2=size={width}x{height}:rate={rate},scroll=horizontal=0.004",
                             width, height, count, pix_fmt=pix_fmt)


def encoder(path, width, height, audio):
    """The ffmpeg command that makes path of interlaced BGRA frames on its
    standard input."""
    command = ["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "bgra",
               "-s", f"{width}x{height}", "-r", str(RATE), "-i", "-"]
    if audio:
        command += ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"]
    command += ["-vf", BGRA_TO_FIELDS]
    if path.endswith(".yuv"):
        return command + ["-f", "rawvideo", path]
    # The container's field order too: from the frames' flags FFmpeg 5.1
    # would write "tb" into a Matroska file.
    command += ["-c:v", "libx264", "-crf", "12", "-flags", "+ildct+ilme", "-field_order", "tt", *TAGS]
    if audio:
        command += ["-c:a", "aac", "-shortest"]
    return command + [path]


def write(path, width, height, frames, audio=False):
    """Writes frames interlaced frames (an even height) to path, as the
    module's text says."""
    if height % 2 or width % 2:
        fail(f"interlaced 4:2:0 needs an even width and height, not {width}x{height}")
    encode(encoder(path, width, height, audio), clip.woven_frames(panning(width, height, 2 * frames), width, height),
           path)


def encode(command, frames, path):
    """Runs the ffmpeg command that writes path, the frames (an iterable of
    raw frames) on its standard input. If it fails, path is removed and the
    script ends with the command."""
    try:
        process = subprocess.Popen(command, stdin=subprocess.PIPE)
    except OSError as error:
        fail(f"cannot run {command[0]}: {error.strerror}")
    try:
        for frame in frames:
            process.stdin.write(frame)
        process.stdin.close()
    except BrokenPipeError:
        pass
    if process.wait() != 0:
        if os.path.exists(path):
            os.remove(path)
        fail(f"{shlex.join(command)} failed (exit status {process.returncode})")


def main():
    parser = argparse.ArgumentParser(prog="python3 -m fendrel.video", description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out", metavar="OUT", help="a .mp4 or .mkv (H.264) or .yuv (raw yuv420p) file")
    parser.add_argument("size", metavar="WIDTHxHEIGHT")
    parser.add_argument("frames", metavar="FRAMES", type=int, help="interlaced frames to write")
    parser.add_argument("--audio", action="store_true", help="add a tone (AAC; not in a .yuv file)")
    args = parser.parse_args()
    width, height = clip.parse_size(args.size)
    if args.frames < 1:
        fail(f"FRAMES must be at least 1, not {args.frames}")
    if os.path.splitext(args.out)[1] not in (".mp4", ".mkv", ".yuv"):
        fail(f"OUT must end in .mp4, .mkv or .yuv, not \"{args.out}\"")
    if args.audio and args.out.endswith(".yuv"):
        fail("a .yuv file holds no audio")
    write(args.out, width, height, args.frames, args.audio)


if __name__ == "__main__":
    main()
