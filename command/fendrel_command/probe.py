"""What ffprobe says of the input, as one plain record (Clip): the video
stream's size, rate, field order, aspect, colour and depth, and the other
streams."""
import json
import subprocess
from dataclasses import dataclass, field
from fractions import Fraction


class ProbeError(Exception):
    pass


# The matrix names of ffprobe's color_space, as scale's in/out_color_matrix
# takes them; bt470bg and smpte170m are the same BT.601 matrix.
MATRICES = {"bt709": "bt709", "bt470bg": "bt601", "smpte170m": "bt601", "fcc": "fcc",
            "smpte240m": "smpte240m", "bt2020nc": "bt2020", "bt2020c": "bt2020"}
# The tallest picture taken as standard definition (480i, 576i, PAL DV).
SD_HEIGHT = 576


@dataclass
class Stream:
    index: int
    kind: str              # audio, subtitle, video, data, attachment
    codec: str
    attached_picture: bool = False


@dataclass
class Clip:
    width: int
    height: int
    rate: Fraction         # frames a second
    frames: int            # as the container counts them, or from the duration (0 if unknown)
    field_order: str       # tff, bff, progressive or unknown
    sar: Fraction          # 0 when the clip does not say
    matrix: str            # scale's name of the matrix to convert with
    matrix_tagged: bool    # the clip names its matrix (else it is the one for its size)
    colorspace: str        # the tag to write: the clip's, or the one for its size
    primaries: str         # the clip's tags, "" where it has none
    transfer: str
    full_range: bool
    pix_fmt: str
    depth: int             # bits per component
    chroma: str            # 420, 422, 444 or another subsampling (as "411" etc.)
    video_index: int
    others: list = field(default_factory=list)   # Stream records besides the video


def media_name(path):
    """path as FFmpeg's tools must be given it: a name that starts with "-"
    would be read as an option, and one with a ":" as a protocol's."""
    return f"file:{path}" if path.startswith("-") or ":" in path else path


def _run(command):
    try:
        done = subprocess.run(command, capture_output=True, text=True)
    except OSError as error:
        raise ProbeError(f"cannot run {command[0]}: {error.strerror}")
    if done.returncode != 0:
        lines = [line for line in done.stderr.splitlines() if line.strip()]
        raise ProbeError(lines[-1] if lines else f"{command[0]} failed (exit status {done.returncode})")
    return json.loads(done.stdout)


def _fraction(text):
    try:
        num, _, den = text.partition("/") if "/" in text else text.partition(":")
        return Fraction(int(num), int(den)) if int(den) else Fraction(0)
    except (ValueError, AttributeError):
        return Fraction(0)


def _pixel_format(name):
    """(depth, chroma) of an FFmpeg pixel format."""
    formats = _run(["ffprobe", "-v", "error", "-show_pixel_formats", "-of", "json"])["pixel_formats"]
    for f in formats:
        if f["name"] == name:
            depth = max(int(c.get("bit_depth", 8)) for c in f.get("components", [{}]))
            w, h = int(f.get("log2_chroma_w", 0)), int(f.get("log2_chroma_h", 0))
            chroma = {(0, 0): "444", (1, 0): "422", (1, 1): "420", (2, 0): "411"}.get((w, h), f"{w}{h}")
            return depth, chroma
    raise ProbeError(f"ffprobe does not know the pixel format {name}")


def _decoded_field_order(path, index):
    """tff or bff from the first decoded frame's flags, or "" where it is
    not flagged interlaced."""
    frames = _run(["ffprobe", "-v", "error", "-select_streams", str(index), "-read_intervals", "%+#1",
                   "-show_entries", "frame=interlaced_frame,top_field_first", "-of", "json", media_name(path)]).get("frames", [])
    if frames and int(frames[0].get("interlaced_frame", 0)):
        return "tff" if int(frames[0].get("top_field_first", 0)) else "bff"
    return ""


# ffprobe's stream field_order as the order the fields are shown in.
STREAM_ORDERS = {"tt": "tff", "bt": "tff", "bb": "bff", "tb": "bff", "progressive": "progressive"}


def probe(path):
    info = _run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", media_name(path)])
    streams = info.get("streams", [])
    videos = [s for s in streams if s.get("codec_type") == "video"
              and not s.get("disposition", {}).get("attached_pic")]
    if not videos:
        raise ProbeError("it has no video stream")
    v = videos[0]
    width, height = int(v["width"]), int(v["height"])
    rate = _fraction(v.get("r_frame_rate", "0/0")) or _fraction(v.get("avg_frame_rate", "0/0"))
    if not rate:
        raise ProbeError("its video has no frame rate")
    frames = int(v.get("nb_frames") or 0)
    if not frames:
        duration = v.get("duration") or info.get("format", {}).get("duration")
        frames = round(float(duration) * rate) if duration else 0
    order = _decoded_field_order(path, v["index"]) or STREAM_ORDERS.get(v.get("field_order", ""), "unknown")

    tag = v.get("color_space", "")
    matrix = MATRICES.get(tag)
    sd = height <= SD_HEIGHT
    if matrix is None:
        matrix = "bt601" if sd else "bt709"
        tag = ("bt470bg" if rate == 25 or height == SD_HEIGHT else "smpte170m") if sd else "bt709"
    pix_fmt = v.get("pix_fmt", "")
    if not pix_fmt:
        raise ProbeError("ffprobe does not say its video's pixel format")
    depth, chroma = _pixel_format(pix_fmt)
    others = [Stream(int(s["index"]), s.get("codec_type", "data"), s.get("codec_name", "unknown"),
                     bool(s.get("disposition", {}).get("attached_pic")))
              for s in streams if s is not v]
    return Clip(width=width, height=height, rate=rate, frames=frames, field_order=order,
                sar=_fraction(v.get("sample_aspect_ratio", "0:1")),
                matrix=matrix, matrix_tagged=tag == v.get("color_space"), colorspace=tag,
                primaries=_tag(v.get("color_primaries")), transfer=_tag(v.get("color_transfer")),
                full_range=v.get("color_range") == "pc" or pix_fmt.startswith("yuvj"),
                pix_fmt=pix_fmt, depth=depth, chroma=chroma, video_index=int(v["index"]), others=others)


def _tag(value):
    return "" if value in (None, "", "unknown", "reserved") else value
