"""Checks of a deinterlaced video file against the interlaced one it came
from, as a user would judge it: every frame there, at the same size and
rate, flagged progressive, the sound kept, the picture filtered, and no
colour fringes (check). The fringes are measured on their own too
(reference and colour_fringes), for renders of the effect's own BGRA
output. Runs with Debian's python3 (numpy)."""
import json
import os
import subprocess

import numpy as np

from fendrel import picture, userclips
from fendrel.command import run

# The kept field's rows (the picture's odd rows, as VirtualDub keeps them)
# must keep their own field's colour. Where a kept pixel's colour differs from
# the other field's rows around it by at least FIELD_DIFFERENCE (in Cb or Cr,
# 8-bit units), and the deinterlaced picture is as smooth there as a 4:2:0
# file can hold (its rows above and below within SMOOTH of the kept pixel),
# a fringe pixel is one off its field's colour by more than a quarter of that
# difference. A field-true route has a few such pixels (the codecs' own
# errors), a conversion that mixes the fields has half of them.
FIELD_DIFFERENCE = 32
SMOOTH = 8
MOST_FRINGES = 0.10
# The share of the kept pixels that must lie in that region for the measure
# to tell.
MEASURED = 0.005
# How far a still bar of a user's clip (fendrel.userclips) may come out from
# its colour: the hosts' conversions and codecs put it up to 6 off (FFmpeg's
# default scaling up to 3, GStreamer's up to 6), a wrong matrix 20 or more.
MATRIX_TOLERANCE = 10
# The rebuilt rows' luma is nearer the plain kernel's than the source's by
# at least this factor.
FILTERED = 0.5


def probe(path):
    """ffprobe's streams of the file, frames counted."""
    out, _ = run(["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", path])
    streams = json.loads(out)["streams"]
    return {kind: [s for s in streams if s["codec_type"] == kind] for kind in ("video", "audio")}


def decode(path, out, width, height, field_true, matrix="bt709", frames=None):
    """The file's frames (the first frames of them, if given) as raw BGRA,
    field by field or as one picture each (as a player shows a progressive
    file), with the matrix (as FFmpeg's scale names it)."""
    scale = f"scale=in_color_matrix={matrix}:in_range=tv"
    convert = ["-vf", f"{scale}:interl=1,format=bgra" if field_true else f"{scale},format=bgra"]
    first = ["-frames:v", str(frames)] if frames else []
    # Each frame of the file once: to a raw file FFmpeg would otherwise fill
    # the time before a first frame that starts late (after the sound's
    # priming, in Matroska) with copies of it.
    run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-i", path, *convert, *first, "-fps_mode", "passthrough",
         "-f", "rawvideo", out])
    return picture.read_frames(out, width, height)


def sound_seconds(path):
    """How long the file's first sound stream lasts, counted in its samples
    (a Matroska file does not say it in the stream)."""
    samples, _ = run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar", "48000",
                      "-f", "s16le", "-"], binary=True)
    return len(samples) / 2 / 48000


def chroma(frames):
    """Cb and Cr (BT.709, 8-bit units) of BGRA frames: a measure of colour
    that tells the fields' colour apart, whatever matrix the file has."""
    b, g, r = (frames[..., i].astype(np.float64) for i in range(3))
    y = 0.2126 * r + 0.7152 * g + 0.0722 * b
    return np.stack([(b - y) / 1.8556, (r - y) / 1.5748], axis=-1)


def luma(frames):
    return 0.2126 * frames[..., 2] + 0.7152 * frames[..., 1] + 0.0722 * frames[..., 0]


def colour_fringes(source, filtered, result):
    """The share of fringe pixels in result (see fringes) and a sentence when
    there are too many (None otherwise); where the source's fields differ in
    colour at too few kept pixels for the measure to tell, no share (None)
    and a sentence that says so."""
    share, count = fringes(source, filtered, result)
    if count < MEASURED * source[:, 1::2, :, 0].size:
        return None, f"the source's fields differ in colour at {count} kept pixels only: no test of fringes"
    if share > MOST_FRINGES:
        return share, (f"colour fringes: {100 * share:.1f}% of the {count} kept pixels where the fields' colour "
                       f"differs are off their field's colour (at most {100 * MOST_FRINGES:.0f}%)")
    return share, None


def reference(source_path, threshold, plainframes, stem, matrix="bt709", frames=None):
    """The frames of the interlaced source_path (the first frames of them, if
    given) converted field by field with the matrix, and the plain kernel's
    output of them at the threshold (dialog units), as arrays; stem names
    the raw files they are made in."""
    width, height = (probe(source_path)["video"][0][key] for key in ("width", "height"))
    fields = decode(source_path, stem + ".source.bgra", width, height, True, matrix, frames)
    subprocess.run([plainframes, "--threshold", str(threshold), f"{width}x{height}", stem + ".source.bgra",
                    stem + ".plain.bgra"], check=True)
    return fields, picture.read_frames(stem + ".plain.bgra", width, height)


def fringes(source, filtered, result):
    """The share of fringe pixels (see MOST_FRINGES) in result, and how many
    kept pixels the measure covers; source holds the field-true frames,
    filtered the plain kernel's output of them. Measured a frame at a time,
    so that a long clip needs no more memory than a frame."""
    if not len(source) == len(filtered) == len(result):
        raise ValueError(f"{len(source)}, {len(filtered)} and {len(result)} frames: not the same clip")
    count = fringed = 0
    for frame, plain, shown in zip(source, filtered, result):
        kept = chroma(frame[1:-1:2])
        other = chroma((frame[0:-2:2].astype(np.float64) + frame[2::2]) / 2)
        difference = np.abs(kept - other).max(axis=-1)
        near = np.maximum(np.abs(chroma(plain[0:-2:2]) - kept).max(axis=-1),
                          np.abs(chroma(plain[2::2]) - kept).max(axis=-1))
        region = (difference >= FIELD_DIFFERENCE) & (near <= SMOOTH)
        error = np.abs(chroma(shown[1:-1:2]) - kept).max(axis=-1)
        count += int(region.sum())
        fringed += int((error[region] > difference[region] / 4).sum())
    return (fringed / count if count else 0.0), count


def rebuilt_distance(frames, others):
    """The mean distance of the rebuilt rows' luma (the even rows) between
    two clips, a frame at a time."""
    total = sum(np.abs(luma(frame[0::2].astype(np.float64)) - luma(other[0::2].astype(np.float64))).sum()
                for frame, other in zip(frames, others))
    return total / frames[:, 0::2, :, 0].size


def same_matrix(tag):
    """The matrix a colour_space tag names, BT.601's two names as one."""
    return "bt601" if tag in ("bt470bg", "smpte170m") else tag


def same_transfer(tag):
    """The curve a color_transfer tag names: BT.709's and BT.601's are the
    same curve."""
    return "bt709" if tag in ("bt709", "smpte170m") else tag


def square(sar):
    """A SAR, with an unknown one (none, 0:1) read as square, as players do."""
    return "1:1" if sar in (None, "0:1") else sar


def tags(source, result, kind):
    """What is wrong with the result's SAR and colour tags (video streams as
    probe gives them) against the source's and its kind's (fendrel.userclips):
    the SAR kept, the matrix the kind's (the source's tag, or the one its
    size calls for), primaries and transfer kept where the source has them."""
    problems = []
    if square(result.get("sample_aspect_ratio")) != square(source.get("sample_aspect_ratio")):
        problems.append(f"SAR {result.get('sample_aspect_ratio')}, not {source.get('sample_aspect_ratio')}")
    if same_matrix(result.get("color_space")) != same_matrix(kind.matrix):
        problems.append(f"tagged with the matrix {result.get('color_space')}, not {kind.matrix}")
    for key, same in (("color_primaries", same_matrix), ("color_transfer", same_transfer)):
        if source.get(key) and same(result.get(key)) != same(source[key]):
            problems.append(f"{key} is {result.get(key)}, not {source[key]} as in the source")
    return problems


def check(source_path, result_path, threshold, plainframes, work, kind=None, frames=None):
    """What is wrong with result_path as the deinterlaced source_path at the
    threshold (dialog units): a list of sentences, empty when nothing is.
    With the source's kind (fendrel.userclips), its SAR and colour tags are
    checked too, its still bars decoded with the kind's matrix, and the
    pictures compared with that matrix (BT.709 otherwise); frames limits the
    comparison of pictures to the first frames."""
    problems = []
    source, result = probe(source_path), probe(result_path)
    if len(result["video"]) != 1:
        return [f"{result_path} has {len(result['video'])} video streams"]
    have, want = result["video"][0], source["video"][0]
    width, height = want["width"], want["height"]
    for key in ("width", "height", "r_frame_rate", "nb_read_frames"):
        if have.get(key) != want.get(key):
            problems.append(f"{key} is {have.get(key)}, not {want.get(key)} as in {source_path}")
    if have.get("field_order") != "progressive":
        problems.append(f"flagged {have.get('field_order')}, not progressive")
    if have.get("pix_fmt") != "yuv420p":
        problems.append(f"pixel format {have.get('pix_fmt')}, not yuv420p")
    if source["audio"]:
        if not result["audio"]:
            problems.append("the sound is gone")
        else:
            sound, source_sound = sound_seconds(result_path), sound_seconds(source_path)
            if abs(sound - source_sound) > 0.05:
                problems.append(f"the sound lasts {sound:.3f} s, not {source_sound:.3f}")
    matrix = "bt709"
    if kind is not None:
        matrix = userclips.swscale_matrix(kind)
        problems += tags(want, have, kind)
        errors = userclips.bar_errors(result_path, kind)
        if max(errors) > MATRIX_TOLERANCE:
            problems.append(f"the still bars are off their colours by up to {max(errors):.1f} "
                            f"(at most {MATRIX_TOLERANCE}; the wrong matrix?), decoded with {matrix}: "
                            + ", ".join(f"{error:.1f}" for error in errors))
    if problems:
        return problems

    stem = os.path.join(work, os.path.basename(result_path))
    fields, filtered = reference(source_path, threshold, plainframes, stem, matrix, frames)
    shown = decode(result_path, stem + ".result.bgra", width, height, False, matrix, frames)

    problem = colour_fringes(fields, filtered, shown)[1]
    if problem:
        problems.append(problem)
    to_plain, to_source = rebuilt_distance(shown, filtered), rebuilt_distance(shown, fields)
    if to_plain > FILTERED * to_source:
        problems.append(f"not filtered: the rebuilt rows' luma is {to_plain:.2f} from the plain kernel's "
                        f"(threshold {threshold}) and {to_source:.2f} from the source's")
    return problems
