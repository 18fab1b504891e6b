"""The fendrel command on the kinds of clips users bring (fendrel.userclips),
as a user runs it, each result judged as a user would:

    command_test.py kind NAME       the clip of the kind through fendrel
        (default options, into MP4 and into the container of its own kind):
        every frame, the rate, flagged progressive, the SAR, the colour
        tags, the still bars within BAR_TOLERANCE of their colours, the
        sound there and as long as the video, the comb gone, colour fringes
        at the floor of a field-true route, and the kept rows (the bottom
        field) from the source's own field
    command_test.py keep            --keep top, bottom, first and second on
        a top-field-first and a bottom-field-first clip: the rows kept come
        from the field asked for
    command_test.py field-rate      --rate field on both orders: twice the
        frames at twice the rate, timestamps half a frame apart, each frame
        keeping its own field in time order
    command_test.py failures        a missing encoder, a full disk (a small
        tmpfs, as root), Ctrl-C, an existing output, the input as the
        output by another name: a non-zero exit, one line, nothing written
        and nothing harmed; and names that FFmpeg would take for an option
        or a protocol work

    command_test.py CASE [NAME] FENDREL PLAINFRAMES CLIPS WORK

FENDREL is the build's command, PLAINFRAMES the plain kernel over raw
frames, CLIPS the folder the clips are kept in, WORK a scratch folder.
"""
import fractions
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import time

import numpy as np

from fendrel import userclips
from fendrel.testing import routes

# The frames of a clip whose pixels are compared (the start of the clip:
# decoding all of a 1080-line clip as BGRA would take gigabytes).
COMPARED = 12
# The rows of the kept field: the bottom one is the picture's odd rows.
ROWS = {"top": slice(0, None, 2), "bottom": slice(1, None, 2)}
OTHER = {"top": "bottom", "bottom": "top"}
# The kept rows' mean luma distance to the field they are to come from is
# at most this share of their distance to the other field (moving parts).
KEPT_SHARE = 0.25
# The comb left: at most this share of the source's, on the moving rows.
COMB_SHARE = 0.35

failures = []


def fail(message):
    print(f"FAIL: {message}")
    failures.append(message)


def fendrel(*arguments, check=True):
    done = subprocess.run([FENDREL, *arguments], capture_output=True, text=True)
    if check and done.returncode != 0:
        fail(f"fendrel {' '.join(arguments)} exited {done.returncode}: {done.stderr.strip()}")
    return done


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format", "-of", "json",
                          path], capture_output=True, text=True, check=True).stdout
    info = json.loads(out)
    kinds = {kind: [s for s in info["streams"] if s["codec_type"] == kind] for kind in ("video", "audio")}
    return kinds, info["format"]


def bgra(path, kind, field_true, matrix, count=COMPARED, first=0):
    """Frames first to first + count - 1 of path as BGRA arrays, converted
    field by field (the source) or as one picture (a progressive result)."""
    select = f"select=gte(n\\,{first})," if first else ""
    scale = f"scale=interl={1 if field_true else 0}:in_color_matrix={matrix}:in_range=tv:flags={userclips.ACCURATE}"
    data = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-vf", f"{select}{scale},format=bgra",
                           "-frames:v", str(count), "-fps_mode", "passthrough", "-f", "rawvideo", "-"],
                          capture_output=True, check=True).stdout
    return np.frombuffer(data, np.uint8).reshape(-1, kind.height, kind.width, 4)


def sound_seconds(path):
    """Where the file's first sound stream ends: its last packet's end."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                          "packet=pts_time,duration_time", "-of", "csv=p=0", path],
                         capture_output=True, text=True, check=True).stdout
    pts, duration = out.split()[-1].strip(",").split(",")[:2]
    return float(pts) + float(duration)


def luma(frames):
    return routes.luma(frames.astype(np.float64))


def comb(frames, top):
    """The mean comb of the rows from top down: each row against the mean
    of its neighbours, in luma."""
    y = luma(frames)[:, top:]
    return float(np.abs(2 * y[:, 1:-1] - y[:, :-2] - y[:, 2:]).mean())


def kept_from(result, source, field, top):
    """Whether the result's rows of field (top or bottom), from row top
    down, are the source's rows of that field and not the other's: their
    mean distance to their own rows and to the other field's rows beside
    them."""
    rows = np.arange(result.shape[1])[ROWS[field]]
    rows = rows[(rows >= top) & (rows >= 1) & (rows < result.shape[1] - 1)]
    have = luma(result[:, rows])
    own = float(np.abs(have - luma(source[:, rows])).mean())
    # The other field's rows beside each kept row: the mean of the one above and the one below.
    other = float(np.abs(have - (luma(source[:, rows - 1]) + luma(source[:, rows + 1])) / 2).mean())
    return own, other


def check_kept(label, result, source, field, kind):
    own, other = kept_from(result, source, field, userclips.regions(kind)[1])
    if own > KEPT_SHARE * other:
        fail(f"{label}: the {field} field's rows are {own:.2f} from the source's own and {other:.2f} from the "
             f"other field's: not kept")


def the_kind(name):
    kind = userclips.KINDS[name]
    source = userclips.make(name, CLIPS)
    rate = fractions.Fraction(kind.rate)
    matrix = userclips.swscale_matrix(kind)
    fields = bgra(source, kind, True, matrix)
    _, ramp_end = userclips.regions(kind)
    for ending in sorted({".mp4", "." + kind.container}):
        out = os.path.join(WORK, f"{name}{ending}")
        label = f"{name} into {ending}"
        done = fendrel(source, out)
        if done.returncode != 0:
            continue
        notes = [line for line in done.stderr.splitlines() if line.startswith("fendrel: ")]
        if kind.depth > 8 and not any("8-bit" in line for line in notes):
            fail(f"{label}: nothing said of {kind.depth} bits becoming 8: {notes}")
        streams, container = probe(out)
        (video,), audio = streams["video"], streams["audio"]
        want = {"nb_read_frames": str(userclips.frames(kind)), "r_frame_rate": kind.rate,
                "field_order": "progressive", "sample_aspect_ratio": kind.sar, "color_space": kind.matrix,
                "color_range": "tv", "pix_fmt": "yuv422p" if "422" in kind.pix_fmt else "yuv420p",
                "width": kind.width, "height": kind.height}
        if kind.tagged:
            want.update(color_primaries=kind.primaries, color_transfer=kind.transfer)
        for key, value in want.items():
            if video.get(key) != value:
                fail(f"{label}: {key} is {video.get(key)}, not {value}")
        if len(audio) != 1:
            fail(f"{label}: {len(audio)} sound streams, not 1")
        else:
            length, sound = userclips.frames(kind) / float(rate), sound_seconds(out)
            if abs(sound - length) > 1.5 / float(rate):
                fail(f"{label}: the sound lasts {sound} s, the video {length} s")
            copied = audio[0]["codec_name"] == kind.audio_codec
            said = any("sound stream" in line for line in notes)
            if copied == said:
                fail(f"{label}: sound {audio[0]['codec_name']} from {kind.audio_codec}, and the notes say: {notes}")
        errors = userclips.bar_errors(out, kind)
        if max(errors) > userclips.BAR_TOLERANCE:
            fail(f"{label}: the still bars are up to {max(errors):.2f} off their colours ({errors})")
        result = bgra(out, kind, False, matrix)
        if len(result) != len(fields):
            fail(f"{label}: {len(result)} frames decoded, not {len(fields)}")
            continue
        before, after = comb(fields, ramp_end), comb(result, ramp_end)
        if after > COMB_SHARE * before:
            fail(f"{label}: comb {after:.2f} left of the source's {before:.2f}")
        check_kept(label, result, fields, "bottom", kind)
        if ending == ".mp4":
            plain = os.path.join(WORK, f"{name}.plain.bgra")
            raw = os.path.join(WORK, f"{name}.fields.bgra")
            fields.tofile(raw)
            subprocess.run([PLAINFRAMES, f"{kind.width}x{kind.height}", raw, plain], check=True)
            filtered = np.fromfile(plain, np.uint8).reshape(fields.shape)
            share, problem = routes.colour_fringes(fields, filtered, result)
            if problem:
                fail(f"{label}: {problem}")
            print(f"{label}: comb {after:.2f} (source {before:.2f}), fringes {100 * (share or 0):.1f}%, "
                  f"bars within {max(errors):.2f}")
            os.remove(plain)
            os.remove(raw)


# --keep on each order: the field asked for, by name or by time.
KEEPS = [("hd-tff", "top", "top"), ("hd-tff", "bottom", "bottom"), ("hd-tff", "first", "top"),
         ("hd-tff", "second", "bottom"), ("sd-bff", "top", "top"), ("sd-bff", "first", "bottom"),
         ("sd-bff", "second", "top")]


def keep():
    for name, keep, field in KEEPS:
        kind = userclips.KINDS[name]
        source = userclips.make(name, CLIPS)
        out = os.path.join(WORK, f"{name}-{keep}.mkv")
        if fendrel("--keep", keep, "--ffmpeg-options", "-t 1", source, out).returncode != 0:
            continue
        matrix = userclips.swscale_matrix(kind)
        check_kept(f"{name} --keep {keep}", bgra(out, kind, False, matrix), bgra(source, kind, True, matrix),
                   field, kind)
        os.remove(out)


def field_rate():
    for name in ("hd-tff", "sd-bff"):
        kind = userclips.KINDS[name]
        source = userclips.make(name, CLIPS)
        out = os.path.join(WORK, f"{name}-fields.mp4")
        if fendrel("--rate", "field", source, out).returncode != 0:
            continue
        rate = 2 * fractions.Fraction(kind.rate)
        streams, _ = probe(out)
        video = streams["video"][0]
        if video["nb_read_frames"] != str(2 * userclips.frames(kind)) or fractions.Fraction(video["r_frame_rate"]) \
                != rate or video["field_order"] != "progressive":
            fail(f"{name} --rate field: {video['nb_read_frames']} frames at {video['r_frame_rate']}, "
                 f"{video['field_order']}; not {2 * userclips.frames(kind)} at {rate}, progressive")
        times = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                "frame=best_effort_timestamp_time", "-of", "csv=p=0", out],
                               capture_output=True, text=True, check=True).stdout.replace(",", " ").split()
        steps = {round(float(b) - float(a), 6) for a, b in zip(times, times[1:])}
        if steps != {round(float(1 / rate), 6)}:
            fail(f"{name} --rate field: frames {sorted(steps)} s apart, not {float(1 / rate)}")
        matrix = userclips.swscale_matrix(kind)
        fields = bgra(source, kind, True, matrix, count=COMPARED // 2)
        result = bgra(out, kind, False, matrix, count=COMPARED)
        first = "top" if kind.order == "tff" else "bottom"
        check_kept(f"{name} --rate field, first frames", result[0::2], fields, first, kind)
        check_kept(f"{name} --rate field, second frames", result[1::2], fields, OTHER[first], kind)


def refused(label, done, out, folder_before):
    """A run that must fail: a non-zero exit, one line, and the folder as it was."""
    lines = [line for line in done.stderr.strip().splitlines() if not line.startswith("frame ")]
    if done.returncode == 0:
        fail(f"{label}: exit 0")
    if len(lines) != 1 or not lines[0].startswith("fendrel: "):
        fail(f"{label}: not one line of fendrel's: {lines}")
    after = sorted(os.listdir(os.path.dirname(out)))
    if after != folder_before:
        fail(f"{label}: the folder holds {after}, not {folder_before}")


def failures_case():
    source = userclips.make("sd-bff", CLIPS)
    folder = os.path.join(WORK, "out")
    os.makedirs(folder)
    out = os.path.join(folder, "out.mp4")
    refused("a missing encoder", fendrel("--video-codec", "no_such_encoder", source, out, check=False), out, [])
    refused("no input", fendrel(os.path.join(WORK, "none.mp4"), out, check=False), out, [])
    refused("an ending with no container", fendrel(source, os.path.join(folder, "out.xyz"), check=False), out, [])

    # An existing output is kept, and the input is never the output by any name.
    with open(out, "wb") as f:
        f.write(b"kept")
    refused("an existing output", fendrel(source, out, check=False), out, ["out.mp4"])
    os.link(source, os.path.join(folder, "link.mp4"))
    os.symlink(source, os.path.join(folder, "symlink.mp4"))
    for name in ("link.mp4", "symlink.mp4"):
        refused(f"the input as {name}", fendrel("--force", source, os.path.join(folder, name), check=False), out,
                ["link.mp4", "out.mp4", "symlink.mp4"])
    if open(out, "rb").read() != b"kept" or not os.path.samefile(source, os.path.join(folder, "link.mp4")):
        fail("a refused run harmed a file")
    fendrel("--print-command", "--force", source, out)
    if open(out, "rb").read() != b"kept":
        fail("--print-command wrote the output")
    for name in ("out.mp4", "link.mp4", "symlink.mp4"):
        os.remove(os.path.join(folder, name))

    # Ctrl-C in the middle: status 130, nothing left.
    process = subprocess.Popen([FENDREL, "--rate", "field", source, out], stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and not glob.glob(os.path.join(folder, ".out.*")):
        time.sleep(0.05)
    time.sleep(0.5)
    process.send_signal(signal.SIGINT)
    _, stderr = process.communicate(timeout=30)
    if process.returncode != 130 or os.listdir(folder):
        fail(f"Ctrl-C: exit {process.returncode}, the folder holds {os.listdir(folder)}: {stderr.strip()}")

    # Names FFmpeg would read as an option or a protocol, each way.
    odd = os.path.join(folder, "-in:put.mp4")
    shutil.copy(source, odd)
    done = subprocess.run([FENDREL, "--quiet", "--ffmpeg-options", "-t 1", "--", os.path.basename(odd), "-out:put.mkv"],
                          cwd=folder, capture_output=True, text=True)
    if done.returncode != 0 or not os.path.isfile(os.path.join(folder, "-out:put.mkv")):
        fail(f"names with a leading - and a colon: exit {done.returncode}: {done.stderr.strip()}")
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))

    # A full disk: a tmpfs smaller than the output.
    if os.geteuid() != 0:
        print("SKIP: a full disk needs root, to mount a small tmpfs")
        return
    small = os.path.join(WORK, "small")
    os.makedirs(small)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", small], check=True)
    try:
        full = os.path.join(small, "out.mp4")
        refused("a full disk", fendrel(source, full, check=False), full, [])
    finally:
        subprocess.run(["umount", small], check=True)


def main():
    global FENDREL, PLAINFRAMES, CLIPS, WORK
    case, rest = sys.argv[1], sys.argv[2:]
    name = rest.pop(0) if case == "kind" else None
    FENDREL, PLAINFRAMES, CLIPS, WORK = rest
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    {"kind": lambda: the_kind(name), "keep": keep, "field-rate": field_rate, "failures": failures_case}[case]()
    if failures:
        sys.exit(f"{len(failures)} failures")
    print("PASS")


if __name__ == "__main__":
    main()
