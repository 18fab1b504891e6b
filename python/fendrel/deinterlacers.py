"""FFmpeg's deinterlacers on a clip (numpy frames, see fendrel.picture), and
which field a deinterlacer kept. The demo's picture, bench/quality.py and
bench/compare use the same ones with the same settings."""
import os
import tempfile

import numpy as np

from fendrel import picture
from fendrel.command import fail, run

# Each set to give one output frame per input frame.
FFMPEG = {
    "bwdif": "bwdif=mode=send_frame",
    "yadif": "yadif=mode=send_frame",
    "w3fdif": "w3fdif=mode=frame",
    "estdif": "estdif=mode=frame",
}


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


def ffmpeg(name, woven, field):
    """FFmpeg's deinterlacer name on planar RGB (full resolution, so that no
    colour is shared between rows), keeping the given field (0 top, 1
    bottom); the result is checked to have kept it."""
    height, width = woven.shape[1:3]
    parity = "tff" if field == 0 else "bff"
    chain = f"format=gbrp,{FFMPEG[name]}:parity={parity},format=bgra"
    with tempfile.TemporaryDirectory() as folder:
        source, result = os.path.join(folder, "in.bgra"), os.path.join(folder, "out.bgra")
        picture.write_frames(source, woven)
        run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", f"{width}x{height}",
             "-i", source, "-vf", chain, "-f", "rawvideo", "-pix_fmt", "bgra", result])
        frames = picture.read_frames(result, width, height)
    if len(frames) != len(woven) or kept_field(woven, frames) != field:
        fail(f"{name} with parity {parity} did not keep the {'top' if field == 0 else 'bottom'} field")
    return frames
