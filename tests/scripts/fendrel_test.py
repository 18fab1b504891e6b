"""The project's Python package: the one weave every clip goes through, the
clip files, the commands' plain errors and the PNG files the pictures are
written as."""
import os
import tempfile
import unittest
import zlib

import numpy as np

from fendrel import clip, command, picture, video


def rows_frame(moment, width, height):
    """A frame whose every row is filled with a byte that names the moment
    and the row."""
    return b"".join(bytes([16 * moment + y]) * (4 * width) for y in range(height))


def failure(call, *args, **options):
    """The message of the plain failure that the call ends the script with."""
    try:
        call(*args, **options)
    except SystemExit as stop:
        return str(stop.code)
    raise AssertionError(f"{call.__name__}{args} did not fail")


class Weave(unittest.TestCase):
    def test_even_rows_from_frame_2i_and_odd_rows_from_2i_plus_1(self):
        for width, height, moments in [(3, 5, 4), (2, 2, 2), (1, 1, 2), (4, 6, 5)]:
            with self.subTest(size=f"{width}x{height}", moments=moments):
                progressive = [rows_frame(m, width, height) for m in range(moments)]
                woven = clip.weave(b"".join(progressive), width, height)
                # An odd last frame has no partner and is left out.
                want = b"".join(rows_frame(2 * i + y % 2, width, height)[4 * width * y:4 * width * (y + 1)]
                                for i in range(moments // 2) for y in range(height))
                self.assertEqual(woven, want)
                with tempfile.TemporaryDirectory() as folder:
                    path = os.path.join(folder, "woven.bgra")
                    self.assertEqual(clip.write_woven(path, iter(progressive), width, height), moments // 2)
                    self.assertEqual(clip.read_frames(path, width, height), want)

    def test_numpy_frames_are_woven_the_same_way(self):
        progressive = np.frombuffer(b"".join(rows_frame(m, 3, 4) for m in range(2)), np.uint8).reshape(2, 4, 3, 4)
        woven = picture.weave(progressive)
        self.assertEqual(woven.shape, (1, 4, 3, 4))
        self.assertEqual(woven.tobytes(), clip.weave(progressive.tobytes(), 3, 4))

    def test_testsrc2_of_any_size_is_cut_from_the_next_even_size(self):
        odd = list(clip.testsrc2(9, 7, 2, first=3))
        even = list(clip.lavfi_frames("testsrc2=size=10x8:rate=50", 10, 8, 2, first=3))
        self.assertEqual(len(odd), 2)
        for got, whole in zip(odd, even):
            self.assertEqual(got, b"".join(whole[y * 40:y * 40 + 36] for y in range(7)))


class Files(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def assertFails(self, message, call, *args):
        self.assertIn(message, failure(call, *args))

    def test_sizes(self):
        for text, want in [("720x576", (720, 576)), ("1x1", (1, 1))]:
            self.assertEqual(clip.parse_size(text), want)
        for text in ["720", "0x5", "5x0", "-5x5", "5x5x5", " 5x5", "ax5", "5X5", ""]:
            with self.subTest(text=text):
                self.assertFails("size must be WIDTHxHEIGHT", clip.parse_size, text)

    def test_a_file_of_no_whole_frames_is_refused(self):
        for size in (0, 7, 2 * 16 + 1):
            with open(self.path("clip.bgra"), "wb") as out:
                out.write(bytes(size))
            with self.subTest(bytes=size):
                self.assertFails("is not a whole number of 2x2 BGRA frames", clip.read_frames,
                                 self.path("clip.bgra"), 2, 2)
        self.assertFails("cannot read", clip.read_frames, self.path("missing.bgra"), 2, 2)

    def test_a_clip_that_fails_part_way_leaves_no_file(self):
        def frames():
            yield bytes(16)
            command.fail("the source ended")

        self.assertFails("the source ended", clip.write_frames, self.path("clip.bgra"), frames())
        self.assertFalse(os.path.exists(self.path("clip.bgra")))
        self.assertFails("cannot write", clip.write_frames, self.path("no/such/folder.bgra"), bytes(16))

    def test_a_device_that_refuses_the_bytes_is_not_removed(self):
        self.assertFails("cannot write /dev/full", clip.write_frames, "/dev/full", bytes(16))
        self.assertTrue(os.path.exists("/dev/full"))


class Commands(unittest.TestCase):
    def test_output_and_dropped_lines(self):
        script = "echo out; echo 'frame 1 of 2' >&2; echo warning >&2"
        self.assertEqual(command.run(["sh", "-c", script], drop=r"frame \d"), ("out\n", "warning\n"))

    def test_failures_are_one_plain_message(self):
        self.assertIn("cannot run no-such-program-here", failure(command.run, ["no-such-program-here"]))
        said = failure(command.run, ["sh", "-c", "echo said; echo why >&2; exit 3"])
        self.assertIn("sh -c 'echo said; echo why >&2; exit 3' failed (exit status 3):\nsaid\nwhy\n", said)
        progress = ["sh", "-c", "printf 'frame %d\\n' 1 >&2; exit 1"]
        self.assertIn("frame 1", failure(command.run, progress))
        self.assertNotIn("frame 1", failure(command.run, progress, drop=r"frame \d"))

    def test_blocks(self):
        self.assertEqual(list(command.read_blocks(["printf", "abcdef"], 3)), [b"abc", b"def"])
        self.assertIn("wrote 2 bytes after its last whole block of 3",
                      failure(lambda: list(command.read_blocks(["printf", "abcde"], 3))))
        ended = failure(lambda: list(command.read_blocks(["sh", "-c", "printf abc; echo gone >&2; exit 2"], 3)))
        self.assertIn("failed (exit status 2):\ngone", ended)


class Video(unittest.TestCase):
    """The interlaced 4:2:0 clip: each field's colour is its own moment's,
    which the field-by-field conversion gives back and a conversion of the
    frame as one picture does not."""

    def test_fields_keep_their_own_colour(self):
        width, height, frames = 640, 480, 2
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "interlaced.mkv")
            video.write(path, width, height, frames)
            def probe(entries):
                out, _ = command.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", entries,
                                      "-of", "csv=p=0", path])
                return [line.rstrip(",") for line in out.split()]

            self.assertEqual(probe("stream=field_order"), ["tt"])
            self.assertEqual(probe("frame=interlaced_frame,top_field_first"), ["1,1"] * frames)
            woven = picture.frames(clip.weave(b"".join(video.panning(width, height, 2 * frames)), width, height),
                                   width, height).astype(float)

            def error(*conversion):
                command.run(["ffmpeg", "-v", "error", "-y", "-i", path, *conversion, "-f", "rawvideo",
                             os.path.join(folder, "out.bgra")])
                got = picture.read_frames(os.path.join(folder, "out.bgra"), width, height).astype(float)
                return np.abs(got[..., :3] - woven[..., :3]).mean()

            field_true, mixed = error("-vf", video.FIELDS_TO_BGRA), error("-pix_fmt", "bgra")
            self.assertLess(field_true, 3)
            self.assertGreater(mixed, 1.5 * field_true)

    def test_names_and_sizes_it_cannot_make_are_refused(self):
        self.assertIn("even width and height", failure(video.write, "x.mp4", 321, 240, 1))


class Png(unittest.TestCase):
    def test_same_pixels_same_bytes_and_nothing_but_the_pixels(self):
        rgb = np.arange(5 * 3 * 3, dtype=np.uint8).reshape(3, 5, 3)
        data = picture.png(rgb)
        self.assertEqual(data, picture.png(rgb.copy()))
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        chunks, at = [], 8
        while at < len(data):
            length = int.from_bytes(data[at:at + 4], "big")
            chunks.append((data[at + 4:at + 8], data[at + 8:at + 8 + length]))
            at += 12 + length
        self.assertEqual([kind for kind, _ in chunks], [b"IHDR", b"IDAT", b"IEND"])
        self.assertEqual(chunks[0][1], (5).to_bytes(4, "big") + (3).to_bytes(4, "big") + bytes([8, 2, 0, 0, 0]))
        rows = np.frombuffer(zlib.decompress(chunks[1][1]), np.uint8).reshape(3, 1 + 5 * 3)
        self.assertTrue((rows[:, 0] == 0).all())
        self.assertEqual(rows[:, 1:].tobytes(), rgb.tobytes())


if __name__ == "__main__":
    unittest.main()
