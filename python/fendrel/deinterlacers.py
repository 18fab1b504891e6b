"""FFmpeg's deinterlacers on a clip (numpy frames, see fendrel.picture), the
field order a woven clip shows, and which field a deinterlacer kept. The
demo's picture, bench/quality.py and bench/compare use the same ones with
the same settings."""
import os
import tempfile

import numpy as np

from fendrel import picture
from fendrel.command import fail, run

# Each set to give one output frame per input frame, as the plug-in does:
# bench/compare times them so.
FFMPEG = {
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


def field_name(field):
    return "top" if field == 0 else "bottom"


def mismatched_frame(woven, progressive, first=0):
    """The first woven frame i that does not hold, row for row, progressive
    frame 2i's rows of the first field (0 the even rows, 1 the odd) and frame
    2i + 1's other rows; None when every frame does."""
    for i, frame in enumerate(woven):
        if not (np.array_equal(frame[first::2], progressive[2 * i, first::2])
                and np.array_equal(frame[1 - first::2], progressive[2 * i + 1, 1 - first::2])):
            return i
    return None


def field_order(woven, progressive):
    """The field order the woven clip shows against its progressive frames:
    "tff" when each frame's even rows are from the earlier of its two
    moments, "bff" when its odd rows are. A clip that shows neither, or both
    (nothing moved between its fields), ends the script."""
    orders = [order for first, order in ((0, "tff"), (1, "bff")) if mismatched_frame(woven, progressive, first) is None]
    if len(orders) != 1:
        fail("the woven clip shows " + ("neither field order" if not orders else "no motion between its fields")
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


def ffmpeg_settings(name, order):
    """The deinterlacer with one output per field, told the field order
    ("tff" or "bff")."""
    return f"{FFMPEG_FIELD_MODES[name]}:parity={order}"


def ffmpeg(settings, woven, order, field):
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
        picture.write_frames(source, woven)
        run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", f"{width}x{height}",
             "-i", source, "-vf", chain, "-f", "rawvideo", "-pix_fmt", "bgra", result])
        outputs = picture.read_frames(result, width, height)
    if len(outputs) != 2 * len(woven):
        fail(f"{settings} gave {len(outputs)} frames for {len(woven)}, not one for each field")
    first = 0 if order == "tff" else 1
    for k, output in enumerate(outputs):
        kept = first if k % 2 == 0 else 1 - first
        if not np.array_equal(output[kept::2], woven[k // 2, kept::2]):
            fail(f"{settings} on a clip woven {order}: output {k} does not hold the {field_name(kept)} field of "
                 f"frame {k // 2} as it was, so the field order or the mode it was given is not the clip's")
    return outputs[(0 if field == first else 1)::2]
