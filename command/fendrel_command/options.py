"""The command line of fendrel, once: main parses it and manpage.py writes
the man page from it, so the two cannot disagree."""
import argparse

from fendrel_command import settings

DESCRIPTION = """\
Deinterlaces a video file: FFmpeg decodes IN, the frei0r effect fendrel.so
(the filter of VirtualDub's fendrel.vdf) keeps one field of each frame and
rebuilds the other's rows where they comb, and FFmpeg writes OUT, a
progressive file with the sound and the other streams of IN.

fendrel reads the clip with ffprobe and builds the FFmpeg command from it:
the colour is converted field by field into the effect's BGRA and back with
the clip's own matrix (BT.601 for standard definition and BT.709 for HD
where the clip does not say), and the clip's colour tags, range and pixel
aspect ratio are written back, the file marked progressive. The picture
keeps its chroma subsampling (4:2:0, 4:2:2 or 4:4:4) at 8 bits: the effect
works on 8-bit BGRA, and a deeper input is said to become 8-bit."""

EPILOG = f"""\
which field:
  --rate frame (the default) gives one frame per frame, at the clip's rate,
  each keeping one field as it is; it is the choice for a file to edit or to
  show at the clip's rate, and with the default --keep bottom its pixels are
  those of fendrel.vdf in VirtualDub. --rate field gives one frame per field
  (50 frames a second from 25i, 59.94 from 29.97i), each keeping its own
  field in time order: motion stays as smooth as the camera took it, at twice
  the frames. first and second, and --rate field, need the clip's field
  order, which fendrel reads from the decoded frames (or --field-order).

streams:
  The first video stream is deinterlaced. Every sound stream is copied where
  OUT's container takes its codec (Matroska takes every one) and otherwise
  encoded: as AAC at 256 kb/s, for AVI as 16-bit PCM, for WebM as Opus.
  Subtitles are copied where the container takes them, text ones otherwise
  converted (MP4 and QuickTime: mov_text; WebM: WebVTT). fendrel says before
  the run what it encodes or converts, and what it leaves out (data streams,
  further video such as cover art, subtitles the container cannot hold).

codecs by OUT's name:
  .mp4 .m4v .mov .mkv .avi .ts: H.264 (libx264, -crf 18, preset medium);
  .webm: VP9 (libvpx-vp9, -crf 31). --video-codec, --crf, --preset and
  --ffmpeg-options change them.

output:
  OUT is written under a temporary name in its own folder and put in place
  only when FFmpeg has written all of it; an error or Ctrl-C removes it, and
  an existing OUT is kept unless --force. IN and OUT must be different files,
  by any name or link.

fendrel.so:
  FFmpeg finds the effect in the folders of FREI0R_PATH, then in the folder
  it was installed into with this fendrel (or, in a build tree, the build's),
  then in its own (~/.frei0r-1/lib, /usr/local/lib/frei0r-1,
  /usr/lib/frei0r-1). --print-command shows the folders.

exit status:
  0 when OUT is complete and in place; 1 on any error, with one line that
  says what; 130 after Ctrl-C (and 128 + N after signal N)."""


def parser():
    p = argparse.ArgumentParser(
        prog="fendrel", description=DESCRIPTION, epilog=EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter,
        usage="fendrel [OPTIONS] IN OUT")
    p.add_argument("input", metavar="IN", help="the interlaced video file")
    p.add_argument("output", metavar="OUT", help="the progressive file to write; its name's ending picks the container")
    p.add_argument("--threshold", type=int, default=settings.DEFAULT_THRESHOLD, metavar="N",
                   help=f"pixels whose comb measure is at or below N are kept as they are; lower rebuilds more "
                        f"(default {settings.DEFAULT_THRESHOLD}, the dialog's 0 to {settings.THRESHOLD_SLIDER_MAX}; "
                        "a negative N rebuilds every pixel of the rebuilt rows)")
    p.add_argument("--keep", choices=("bottom", "top", "first", "second"), default=None,
                   help="the field kept as it is, at --rate frame: the bottom one (the default, as VirtualDub "
                        "keeps it), the top one, or the first or second in time by the clip's field order")
    p.add_argument("--rate", choices=("frame", "field"), default="frame",
                   help="one frame per frame (the default) or one per field, at twice the rate")
    p.add_argument("--field-order", choices=("tff", "bff"), default=None,
                   help="the clip's field order (top or bottom field first), where the clip's own flags are "
                        "missing or wrong")
    p.add_argument("--video-codec", metavar="NAME", default=None,
                   help="FFmpeg's encoder for the video (default by OUT's container: libx264 or libvpx-vp9)")
    p.add_argument("--crf", type=float, default=None, metavar="N",
                   help="the encoder's constant quality (default 18 for libx264, 31 for libvpx-vp9)")
    p.add_argument("--preset", default=None, metavar="NAME",
                   help="libx264's preset (default medium)")
    p.add_argument("--ffmpeg-options", default="", metavar="OPTIONS",
                   help="further FFmpeg output options, as one shell-quoted string (such as \"-tune film\")")
    p.add_argument("--force", action="store_true", help="replace OUT if it exists")
    p.add_argument("--print-command", action="store_true",
                   help="print the FFmpeg command that would be run, and do not run it")
    p.add_argument("--quiet", action="store_true", help="no progress line and no notes, only errors")
    p.add_argument("--version", action="version", version=f"fendrel {settings.VERSION}")
    return p
