"""The FFmpeg command for a clip: the filter graph around fendrel.so, the
codecs and the tags, and what the run will say of the streams (notes)."""
import shlex
import subprocess
from dataclasses import dataclass, field
from fractions import Fraction

from fendrel_command import containers, probe, settings

# The effect's own field: it keeps the picture's odd rows (the bottom field);
# a flip before and after has it keep the top one.
OWN_FIELD = "bottom"
# FFmpeg 5.1's frei0r filter hands the effect rows padded to 64 bytes where
# width x 4 is not a multiple of that: a picture padded to this many pixels
# wide and cut back afterwards has rows as the frei0r interface promises.
ROW_PIXELS = 16
# swscale's exact conversions: its fast ones move saturated colours by up to
# 3 levels each way, these by at most 1 there and back.
SWS_FLAGS = "accurate_rnd+full_chroma_int"
# Into BGRA by way of planar RGB: the same bytes as straight into BGRA, in
# less than half the time (swscale's exact path to packed RGB is slow).
INTO_RGB = "gbrp"
# The chroma subsamplings kept as they are (at 8 bits); others become 4:2:0.
KEPT_CHROMA = {"420": "yuv420p", "422": "yuv422p", "444": "yuv444p"}


class PipelineError(Exception):
    pass


@dataclass
class Pipeline:
    command: list
    notes: list = field(default_factory=list)
    frames: int = 0        # the frames OUT will have, 0 if unknown


_padding = {}


def needs_row_padding(width, env):
    """Whether the running FFmpeg's frei0r filter lays out rows wrongly at
    this width: a frame of distinct rows through the effect at a threshold
    that rebuilds nothing must come back with every row but the top one (the
    effect's copy of its neighbour) as it was. Asked once per width and
    process."""
    if width % ROW_PIXELS == 0:
        return False
    if width not in _padding:
        height = 6
        frame = bytes((x * 7 + y * 40) & 0xFF for y in range(height) for x in range(width) for _ in range(4))
        command = ["ffmpeg", "-v", "error", "-nostdin", "-f", "rawvideo", "-pix_fmt", "bgra",
                   "-s", f"{width}x{height}", "-i", "-", "-vf", f"frei0r=fendrel:{NOTHING_REBUILT}",
                   "-f", "rawvideo", "-"]
        try:
            done = subprocess.run(command, input=frame, capture_output=True, env=env)
        except OSError as error:
            raise PipelineError(f"cannot run ffmpeg: {error.strerror}")
        if done.returncode != 0:
            raise PipelineError(frei0r_problem(done.stderr.decode(errors="replace")))
        row = width * 4
        _padding[width] = done.stdout[row:] != frame[row:]
    return _padding[width]


# The largest threshold (a signed 32-bit number): above every comb measure,
# so no pixel is rebuilt.
NOTHING_REBUILT = 2**31 - 1


def frei0r_problem(stderr):
    """One line for a failure of FFmpeg's frei0r filter to start."""
    if "Could not find module" in stderr or "Could not load" in stderr:
        return ("FFmpeg cannot find fendrel.so: install it (the package, or cmake --install) or name its folder "
                "in FREI0R_PATH")
    if "No such filter: 'frei0r'" in stderr:
        return "this FFmpeg has no frei0r filter"
    lines = [line for line in stderr.splitlines() if line.strip()]
    return lines[-1] if lines else "ffmpeg failed"


def frei0r_value(threshold):
    """frei0r's double for a threshold in the dialog's units: 0 to 1 stands
    for the slider's range, a value above 1 for the threshold itself."""
    return str(threshold) if threshold > 1 else repr(threshold / settings.THRESHOLD_SLIDER_MAX)


def first_field(clip, given):
    order = given or clip.field_order
    if order not in ("tff", "bff"):
        return ""
    return "top" if order == "tff" else "bottom"


def kept_fields(clip, args):
    """The field each output frame keeps, in time order: one for --rate
    frame, both (first, then second) for --rate field."""
    first = first_field(clip, args.field_order)
    second = {"top": "bottom", "bottom": "top"}.get(first, "")
    if args.rate == "field":
        if not first:
            raise PipelineError(f"the clip does not say its field order ({clip.field_order}): --rate field needs "
                                "it, given with --field-order tff or bff")
        return [first, second]
    keep = args.keep or OWN_FIELD
    if keep in ("first", "second"):
        if not first:
            raise PipelineError(f"the clip does not say its field order ({clip.field_order}): --keep {keep} "
                                "needs it, given with --field-order tff or bff; or use --keep top or bottom")
        keep = first if keep == "first" else second
    return [keep]


def effect(field, threshold):
    run = f"frei0r=filter_name=fendrel:filter_params={frei0r_value(threshold)}"
    return run if field == OWN_FIELD else f"vflip,{run},vflip"


def graph(clip, args, padded):
    """The filter graph from the input's video to [v]."""
    range_ = "pc" if clip.full_range else "tv"
    into = (f"[0:{clip.video_index}]scale=interl=1:in_color_matrix={clip.matrix}:in_range={range_}:"
            f"flags={SWS_FLAGS},format={INTO_RGB},format=bgra")
    if padded:
        into += f",pad=ceil(iw/{ROW_PIXELS})*{ROW_PIXELS}:ih"
    back = f"crop={clip.width}:{clip.height}:0:0," if padded else ""
    pix_fmt = KEPT_CHROMA.get(clip.chroma, "yuv420p")
    back += f"scale=out_color_matrix={clip.matrix}:out_range={range_}:flags={SWS_FLAGS},format={pix_fmt},setfield=prog"
    if clip.sar:
        back += f",setsar={clip.sar.numerator}/{clip.sar.denominator}"
    fields = kept_fields(clip, args)
    if len(fields) == 1:
        return f"{into},{effect(fields[0], args.threshold)},{back}[v]"
    # One frame per field: the frame twice, each keeping one field, the
    # second moved on by half a frame's time, and the two streams merged in
    # time order.
    half = 1 / (2 * clip.rate)
    return (f"{into},split[first][second];"
            f"[first]{effect(fields[0], args.threshold)}[a];"
            f"[second]{effect(fields[1], args.threshold)},setpts=PTS+{half.numerator}/({half.denominator}*TB)[b];"
            f"[a][b]interleave,{back}[v]")


def stream_options(clip, box):
    """The -map and codec options of the streams besides the video, and a
    note for each one not copied as it is."""
    options, notes = [], []
    out = 1  # output stream 0 is the video
    for s in clip.others:
        copied = {"audio": box.audio_copied, "subtitle": box.subtitles_copied}.get(s.kind, frozenset())
        if s.kind == "audio":
            options += ["-map", f"0:{s.index}"]
            if copied is None or s.codec in copied:
                options += [f"-c:{out}", "copy"]
            else:
                options += [o.replace(":a", f":{out}") if o.startswith("-") else o for o in box.audio_codec]
                notes.append(f"sound stream {s.index} ({s.codec}) cannot go into {box.name} as it is: "
                             f"encoded as {box.audio_said}")
            out += 1
        elif s.kind == "subtitle" and (copied is None or s.codec in copied):
            options += ["-map", f"0:{s.index}", f"-c:{out}", "copy"]
            out += 1
        elif s.kind == "subtitle" and box.subtitle_codec and s.codec in containers.TEXT_SUBTITLES:
            options += ["-map", f"0:{s.index}", f"-c:{out}", box.subtitle_codec]
            notes.append(f"subtitle stream {s.index} ({s.codec}) converted to {box.subtitle_codec} for {box.name}")
            out += 1
        elif s.kind == "attachment" and box.audio_copied is None:
            options += ["-map", f"0:{s.index}", f"-c:{out}", "copy"]
            out += 1
        else:
            what = "cover picture" if s.attached_picture else f"{s.kind} stream"
            notes.append(f"{what} {s.index} ({s.codec}) left out: {box.name} cannot take it as it is")
    return options, notes


def build(clip, args, output, env):
    """The Pipeline that deinterlaces clip (probed from args.input) into output."""
    box = containers.container(args.output)
    if box is None:
        raise PipelineError(f"cannot tell the container from the name {args.output}: end it in one of "
                            f"{containers.endings()}")
    padded = needs_row_padding(clip.width, env)
    notes = []
    if clip.depth > 8:
        notes.append(f"the input is {clip.depth}-bit ({clip.pix_fmt}); the effect works on 8-bit BGRA, so the "
                     "output is 8-bit")
    if clip.chroma not in KEPT_CHROMA:
        notes.append(f"the input's chroma is {clip.pix_fmt}; the output is 4:2:0 (yuv420p)")
    if clip.field_order == "progressive" and not args.field_order:
        notes.append("the input is flagged progressive: deinterlaced all the same")
    if not clip.matrix_tagged:
        notes.append(f"the input does not name its colour matrix: converted as {clip.matrix.upper()} "
                     f"(for its {clip.height} lines) and tagged {clip.colorspace}")
    codec = args.video_codec or box.video_codec
    video = ["-c:v", codec]
    if codec in containers.CRF or args.crf is not None:
        option, default = containers.CRF.get(codec, ("-crf", None))
        video += [option, f"{args.crf if args.crf is not None else default:g}"]
        if codec == "libvpx-vp9":
            video += ["-b:v", "0"]
    if codec == "libx264" or args.preset:
        video += ["-preset", args.preset or "medium"]
    tags = ["-colorspace", clip.colorspace, "-color_range", "pc" if clip.full_range else "tv"]
    if clip.primaries:
        tags += ["-color_primaries", clip.primaries]
    if clip.transfer:
        tags += ["-color_trc", clip.transfer]
    rate = 2 * clip.rate if args.rate == "field" else clip.rate
    others, stream_notes = stream_options(clip, box)
    try:
        extra = shlex.split(args.ffmpeg_options)
    except ValueError as error:
        raise PipelineError(f"--ffmpeg-options: {error}")
    command = ["ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-i", probe.media_name(args.input),
               "-filter_complex", graph(clip, args, padded), "-map", "[v]", *video, *tags,
               "-r", f"{rate.numerator}/{rate.denominator}", "-fps_mode", "passthrough", *others, "-map_metadata", "0",
               *(["-movflags", "+faststart"] if box.faststart else []), *extra, probe.media_name(output)]
    frames = clip.frames * (2 if args.rate == "field" else 1)
    return Pipeline(command, notes + stream_notes, frames)
