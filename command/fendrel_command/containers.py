"""What each output container takes, by the output's name: the video encoder
by default, the sound and subtitle codecs it takes as they are, and what the
others become."""
import os
from dataclasses import dataclass


@dataclass(frozen=True)
class Container:
    name: str                  # for messages
    video_codec: str
    audio_copied: frozenset    # codecs copied as they are; None: every one
    audio_codec: list          # FFmpeg options for the others
    audio_said: str            # ... and how the message names them
    subtitles_copied: frozenset  # None: every one
    subtitle_codec: str        # text subtitles become this, "" when left out
    faststart: bool = False    # the index moved to the front, for players that stream


PCM = {"pcm_s16le", "pcm_s16be", "pcm_s24le", "pcm_s24be", "pcm_s32le", "pcm_s32be", "pcm_f32le", "pcm_u8"}
AAC = (["-c:a", "aac", "-b:a", "256k"], "AAC at 256 kb/s")
TEXT_SUBTITLES = {"subrip", "ass", "ssa", "mov_text", "webvtt", "text"}
MP4_AUDIO = frozenset({"aac", "mp3", "ac3", "eac3", "alac", "opus", "mp2"})

CONTAINERS = {
    ".mp4": Container("MP4", "libx264", MP4_AUDIO, *AAC, frozenset({"mov_text", "dvd_subtitle"}), "mov_text", True),
    ".m4v": Container("MP4", "libx264", MP4_AUDIO, *AAC, frozenset({"mov_text", "dvd_subtitle"}), "mov_text", True),
    ".mov": Container("QuickTime", "libx264", MP4_AUDIO | PCM | {"pcm_s8"}, *AAC, frozenset({"mov_text"}),
                      "mov_text", True),
    ".mkv": Container("Matroska", "libx264", None, *AAC, None, ""),
    ".avi": Container("AVI", "libx264", frozenset(PCM | {"mp3", "mp2", "ac3"}), ["-c:a", "pcm_s16le"],
                      "16-bit PCM", frozenset(), ""),
    ".ts": Container("MPEG-TS", "libx264", frozenset({"aac", "mp3", "mp2", "ac3", "eac3", "opus"}), *AAC,
                     frozenset({"dvb_subtitle"}), ""),
    ".webm": Container("WebM", "libvpx-vp9", frozenset({"opus", "vorbis"}), ["-c:a", "libopus", "-b:a", "160k"],
                       "Opus at 160 kb/s", frozenset({"webvtt"}), "webvtt"),
}
# Each encoder's constant quality by default, and the option that sets it.
CRF = {"libx264": ("-crf", 18), "libx265": ("-crf", 22), "libvpx-vp9": ("-crf", 31)}


def container(path):
    """The Container for an output's name, or None for an ending not known."""
    return CONTAINERS.get(os.path.splitext(path)[1].lower())


def endings():
    return " ".join(sorted(CONTAINERS))
