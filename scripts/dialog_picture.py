#!/usr/bin/python3 -B
"""The dialog picture: the screenshot of the settings dialog at twice its
size (each pixel a 2x2 square, so nothing is smoothed) beside the preview it
gave, at full size.

    scripts/dialog_picture.py DIALOG.rgb DIALOGWIDTHxHEIGHT PREVIEW.bgra WIDTHxHEIGHT PICTURE.png
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import frames  # noqa: E402


def main():
    if len(sys.argv) != 6:
        sys.exit(f"usage: {sys.argv[0]} DIALOG.rgb DIALOGWIDTHxHEIGHT PREVIEW.bgra WIDTHxHEIGHT PICTURE.png")
    dialog_width, dialog_height = frames.parse_size(sys.argv[2])
    dialog = np.fromfile(sys.argv[1], np.uint8)
    if dialog.size != dialog_width * dialog_height * 3:
        sys.exit(f"dialog_picture: {sys.argv[1]} is not one {sys.argv[2]} RGB picture")
    dialog = dialog.reshape(dialog_height, dialog_width, 3)
    width, height = frames.parse_size(sys.argv[4])
    preview = frames.read_clip(sys.argv[3], width, height)[0]
    frames.write_png(sys.argv[5], frames.grid([[frames.zoom(dialog, 2), frames.rgb(preview)]]))


if __name__ == "__main__":
    main()
