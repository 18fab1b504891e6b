"""The demo's picture: one frame of the interlaced clip, the same frame after
fendrel.vdf, and after FFmpeg's bwdif keeping the same field; above, each
whole frame at half size with the zoomed part marked, below, that part
zoomed 3x without smoothing so that single rows show. Prints the field kept
(top or bottom). scripts/demo runs it.

BWDIF.bgra is written: bwdif, told the clip's field order (top field first,
as fendrel.clip weaves it) and giving one output per field, keeps whichever
field fendrel.vdf kept, so the two are compared on the same rows whatever
the host's row order.
"""
import argparse

from fendrel import clip, deinterlacers, picture
from fendrel.command import fail

FRAME = 10
# A part where the band moves across the still edge between two bars.
TOP, LEFT, HEIGHT, WIDTH = 100, 40, 96, 120
ZOOM = 3


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for name in ("WIDTHxHEIGHT", "INTERLACED.bgra", "FENDREL.bgra", "BWDIF.bgra", "PICTURE.png"):
        parser.add_argument(name)
    args = vars(parser.parse_args())
    width, height = clip.parse_size(args["WIDTHxHEIGHT"])
    woven = picture.read_frames(args["INTERLACED.bgra"], width, height)
    fendrel = picture.read_frames(args["FENDREL.bgra"], width, height)
    field = deinterlacers.kept_field(woven, fendrel)
    if field is None:
        fail("the filter's output keeps neither field of the clip as it was")
    # scripts/demo weaves the clip with fendrel.clip, in its field order.
    bwdif = deinterlacers.ffmpeg(deinterlacers.ffmpeg_settings("bwdif", clip.WOVEN_ORDER), woven,
                                 clip.WOVEN_ORDER, field)
    picture.write_frames(args["BWDIF.bgra"], bwdif)

    small, large = [], []
    for frames in (woven, fendrel, bwdif):
        whole_frame = picture.rgb(frames[FRAME])
        whole = picture.shrink(whole_frame, 2)
        picture.frame_box(whole, TOP // 2, LEFT // 2, HEIGHT // 2, WIDTH // 2)
        small.append(whole)
        large.append(picture.zoom(whole_frame[TOP:TOP + HEIGHT, LEFT:LEFT + WIDTH], ZOOM))
    picture.write_png(args["PICTURE.png"], picture.grid([small, large]))
    print(deinterlacers.field_name(field))


if __name__ == "__main__":
    main()
