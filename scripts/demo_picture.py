#!/usr/bin/python3 -B
"""The demo's picture: one frame of the interlaced clip, the same frame after
fendrel.vdf, and after FFmpeg's bwdif keeping the same field; above, each
whole frame at half size with the zoomed part marked, below, that part
zoomed 3x without smoothing so that single rows show.

    scripts/demo_picture.py WIDTHxHEIGHT INTERLACED.bgra FENDREL.bgra BWDIF.bgra PICTURE.png

BWDIF.bgra is written: bwdif, told the clip's field order (top field first,
as frames.py weaves it) and giving one output per field, keeps whichever
field fendrel.vdf kept, so the two are compared on the same rows whatever
the host's row order.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import frames  # noqa: E402

FRAME = 10
# A part where the band moves across the still edge between two bars.
TOP, LEFT, HEIGHT, WIDTH = 100, 40, 96, 120
ZOOM = 3


def main():
    if len(sys.argv) != 6:
        sys.exit(f"usage: {sys.argv[0]} WIDTHxHEIGHT INTERLACED.bgra FENDREL.bgra BWDIF.bgra PICTURE.png")
    width, height = frames.parse_size(sys.argv[1])
    woven = frames.read_clip(sys.argv[2], width, height)
    fendrel = frames.read_clip(sys.argv[3], width, height)
    field = frames.kept_field(woven, fendrel)
    if field is None:
        sys.exit("demo: the filter's output keeps neither field of the clip as it was")
    # scripts/demo weaves the clip with frames.py, in its field order.
    bwdif = frames.ffmpeg_deinterlace(frames.ffmpeg_settings("bwdif", frames.WOVEN_ORDER), woven,
                                      frames.WOVEN_ORDER, field)
    frames.write_clip(sys.argv[4], bwdif)

    small, large = [], []
    for clip in (woven, fendrel, bwdif):
        picture = frames.rgb(clip[FRAME])
        whole = frames.shrink(picture, 2)
        frames.frame_box(whole, TOP // 2, LEFT // 2, HEIGHT // 2, WIDTH // 2)
        small.append(whole)
        large.append(frames.zoom(picture[TOP:TOP + HEIGHT, LEFT:LEFT + WIDTH], ZOOM))
    frames.write_png(sys.argv[5], frames.grid([small, large]))
    print("top" if field == 0 else "bottom")


if __name__ == "__main__":
    main()
