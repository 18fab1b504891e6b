"""The dialog picture: the screenshot of the settings dialog at twice its
size (each pixel a 2x2 square, so nothing is smoothed) beside the preview it
gave, at full size. scripts/dialog-screenshot runs it.
"""
import argparse

import numpy as np

from fendrel import clip, picture
from fendrel.command import fail


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    for name, text in (("DIALOG.rgb", "the screenshot, raw RGB"), ("DIALOGWIDTHxHEIGHT", "its size"),
                       ("PREVIEW.bgra", "the preview, raw BGRA"), ("WIDTHxHEIGHT", "its size"),
                       ("PICTURE.png", "the picture written")):
        parser.add_argument(name, help=text)
    args = vars(parser.parse_args())
    dialog_width, dialog_height = clip.parse_size(args["DIALOGWIDTHxHEIGHT"])
    dialog = np.fromfile(args["DIALOG.rgb"], np.uint8)
    if dialog.size != dialog_width * dialog_height * 3:
        fail(f"{args['DIALOG.rgb']} is not one {args['DIALOGWIDTHxHEIGHT']} RGB picture")
    dialog = dialog.reshape(dialog_height, dialog_width, 3)
    width, height = clip.parse_size(args["WIDTHxHEIGHT"])
    preview = picture.read_frames(args["PREVIEW.bgra"], width, height)[0]
    picture.write_png(args["PICTURE.png"], picture.grid([[picture.zoom(dialog, 2), picture.rgb(preview)]]))


if __name__ == "__main__":
    main()
