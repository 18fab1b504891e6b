"""The users' kinds of clips (fendrel.userclips), probed as the tests that
use them will: each file says what its kind says (size, rate, field order in
the stream and in every frame, SAR, colour tags, depth, codecs, frames,
sound as long as the video), its still bars decode to their colours with the
kind's matrix and not with the other one, the 10-bit clip holds more than
8 bits of levels, and each field is its own moment, in the kind's order.

    userclips_test.py CACHE_FOLDER
"""
import itertools
import json
import subprocess
import sys
import unittest

import numpy as np

from fendrel import userclips

FOLDER = None
OTHER_MATRIX = {"bt709": "bt601", "bt601": "bt709"}
KINDS = list(userclips.KINDS.values())


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_frames",
                          "-show_entries", "frame=media_type,interlaced_frame,top_field_first", "-of", "json", path],
                         capture_output=True, text=True, check=True).stdout
    found = json.loads(out)
    return found["streams"], [f for f in found["frames"] if f["media_type"] == "video"]


def decoded(path, arguments, count=1):
    """The first count frames of path through FFmpeg's arguments (a filter
    and a raw format), as bytes."""
    return subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, *arguments, "-frames:v", str(count),
                           "-f", "rawvideo", "-"], capture_output=True, check=True).stdout


def rgb(path, kind, count):
    """Frames as RGB, 8 bits a channel, converted field by field with the
    kind's matrix."""
    data = decoded(path, ["-vf", f"scale=interl=1:in_color_matrix={userclips.swscale_matrix(kind)}:in_range=tv:"
                                 f"flags={userclips.ACCURATE}", "-pix_fmt", "rgb24"], count)
    return np.frombuffer(data, np.uint8).reshape(count, kind.height, kind.width, 3).astype(np.int32)


class Kinds(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.paths = {name: userclips.make(name, FOLDER) for name in userclips.KINDS}

    def each(self, check, kinds=KINDS):
        """check(kind, path) for each kind, each a subtest."""
        for kind in kinds:
            with self.subTest(kind=kind.name):
                check(kind, self.paths[kind.name])

    def test_the_file_says_what_its_kind_says(self):
        self.each(self.says_what_its_kind_says)

    def says_what_its_kind_says(self, kind, path):
        streams, frames = probe(path)
        (video,) = [s for s in streams if s["codec_type"] == "video"]
        (audio,) = [s for s in streams if s["codec_type"] == "audio"]
        want = {"codec_name": kind.video_codec, "width": kind.width, "height": kind.height,
                "r_frame_rate": kind.rate, "pix_fmt": kind.pix_fmt, "sample_aspect_ratio": kind.sar,
                "field_order": kind.field_order, "color_space": kind.matrix if kind.tagged else None,
                "color_primaries": kind.primaries, "color_transfer": kind.transfer,
                "nb_read_frames": str(userclips.frames(kind))}
        self.assertEqual({key: video.get(key) for key in want}, want)
        self.assertEqual(kind.depth, 10 if kind.pix_fmt.endswith("10le") else 8)
        self.assertEqual({(f["interlaced_frame"], f["top_field_first"]) for f in frames},
                         {(1, int(kind.order == "tff"))})
        self.assertEqual((audio["codec_name"], int(audio["sample_rate"]), audio["channels"]),
                         (kind.audio_codec, userclips.SAMPLE_RATE, userclips.CHANNELS))
        self.assertGreaterEqual(userclips.seconds(kind), userclips.SECONDS)
        samples = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:a", "-f", "s16le",
                                  "-ac", "1", "-"], capture_output=True, check=True).stdout
        self.assertAlmostEqual(len(samples) / 2 / userclips.SAMPLE_RATE, userclips.seconds(kind), delta=0.05)

    def test_the_bars_decode_to_their_colours_with_the_kinds_matrix_only(self):
        self.each(self.bars_decode_to_their_colours)

    def bars_decode_to_their_colours(self, kind, path):
        self.assertLessEqual(max(userclips.bar_errors(path, kind)), userclips.BAR_TOLERANCE)
        self.assertGreater(max(userclips.bar_errors(path, kind, OTHER_MATRIX[userclips.swscale_matrix(kind)])), 20)

    def test_a_deep_clip_holds_more_than_8_bits(self):
        self.each(self.holds_more_than_8_bits, [kind for kind in KINDS if kind.depth > 8])

    def holds_more_than_8_bits(self, kind, path):
        bars_end, _ = userclips.regions(kind)
        row = decoded(path, ["-vf", f"crop=iw:2:0:{bars_end + 2}", "-pix_fmt", "gray16le"])
        levels = np.unique(np.frombuffer(row, np.uint16).reshape(2, kind.width)[0])
        self.assertGreater(len(levels), 256)

    def test_each_field_is_its_own_moment_in_the_kinds_order(self):
        self.each(self.fields_are_their_own_moments)

    def fields_are_their_own_moments(self, kind, path):
        moments = np.stack([np.frombuffer(frame, np.uint8 if kind.depth == 8 else np.uint16)
                            .reshape(kind.height, kind.width, 4)
                            for frame in itertools.islice(userclips.progressive(kind), 4)])
        if kind.depth == 8:
            moments = moments[..., [2, 1, 0]]
        else:
            moments = moments[..., :3] // 257
        woven = rgb(path, kind, 2)
        _, still_end = userclips.regions(kind)
        first, second = (0, 1) if kind.order == "tff" else (1, 0)
        for index in range(2):
            for rows, moment, other in ((first, 2 * index, 2 * index + 1), (second, 2 * index + 1, 2 * index)):
                field = woven[index, still_end + rows::2]
                own = np.abs(field - moments[moment, still_end + rows::2]).mean()
                wrong = np.abs(field - moments[other, still_end + rows::2]).mean()
                self.assertLess(own, 3, f"frame {index}, rows {rows}::2")
                self.assertGreater(wrong, 2 * own, f"frame {index}, rows {rows}::2")

    def test_a_clip_is_made_once(self):
        kind = userclips.KINDS["width852"]
        path = self.paths[kind.name]
        self.assertEqual(path, userclips.path(kind, FOLDER))
        made = open(path, "rb").read()
        self.assertEqual(userclips.make(kind.name, FOLDER), path)
        self.assertEqual(open(path, "rb").read(), made)


if __name__ == "__main__":
    FOLDER = sys.argv.pop(1)
    unittest.main()
