"""Checks of how bench/quality.py and the demo run FFmpeg's deinterlacers,
on small clips of noise: the field order read off a weave, and each peer,
told that order and giving one output per field, keeping either field as it
was woven; settings that disagree with the weave are refused."""
import unittest

import numpy as np

from fendrel import clip, deinterlacers, picture

WIDTH, HEIGHT, WOVEN = 48, 32, 4


def noise(count, seed=1):
    frames = np.random.default_rng(seed).integers(0, 256, (count, HEIGHT, WIDTH, 4), dtype=np.uint8)
    frames[..., 3] = 255
    return frames


def weave(progressive, order):
    """The project's weave for top field first; the odd rows from the earlier
    frame for bottom field first."""
    if order == "tff":
        return picture.weave(progressive)
    woven = progressive[1::2].copy()
    woven[:, 1::2] = progressive[0::2, 1::2]
    return woven


class FieldOrder(unittest.TestCase):
    def test_read_off_the_weave(self):
        progressive = noise(2 * WOVEN)
        self.assertEqual(clip.WOVEN_ORDER, "tff")
        for order in ("tff", "bff"):
            with self.subTest(order=order):
                self.assertEqual(deinterlacers.field_order(weave(progressive, order), progressive), order)

    def test_clips_that_show_no_order_are_refused(self):
        progressive = noise(2 * WOVEN)
        still = np.repeat(progressive[:1], 2 * WOVEN, axis=0)
        shuffled = picture.weave(progressive)[::-1]
        for name, woven, source in (("still", picture.weave(still), still), ("shuffled", shuffled, progressive)):
            with self.subTest(clip=name), self.assertRaises(SystemExit):
                deinterlacers.field_order(woven, source)


class Peers(unittest.TestCase):
    def test_the_same_peers_are_timed_and_scored(self):
        self.assertEqual(list(deinterlacers.FFMPEG_FIELD_MODES), list(deinterlacers.FFMPEG))

    def test_each_keeps_either_field_as_woven(self):
        progressive = noise(2 * WOVEN)
        for name in deinterlacers.FFMPEG_FIELD_MODES:
            for order in ("tff", "bff"):
                woven = weave(progressive, order)
                for field in (0, 1):
                    with self.subTest(peer=name, order=order, field=field):
                        kept = deinterlacers.ffmpeg(deinterlacers.ffmpeg_settings(name, order), woven, order, field)
                        self.assertEqual(len(kept), WOVEN)
                        self.assertTrue(np.array_equal(kept[:, field::2], woven[:, field::2]))
                        self.assertFalse(np.array_equal(kept, woven))

    def test_settings_that_disagree_with_the_weave_are_refused(self):
        progressive = noise(2 * WOVEN)
        for name in deinterlacers.FFMPEG_FIELD_MODES:
            cases = [
                # (case, settings, the clip's field order)
                ("the other field order", deinterlacers.ffmpeg_settings(name, "bff"), "tff"),
                ("the other field order", deinterlacers.ffmpeg_settings(name, "tff"), "bff"),
                # One output per frame, told bottom field first: the bottom field
                # kept, but with the wrong neighbours in time.
                ("one output per frame", f"{deinterlacers.FFMPEG[name]}:parity=bff", "tff"),
                # Raw frames carry no field order: the filters take them as top field first.
                ("the order left to the filter", deinterlacers.FFMPEG_FIELD_MODES[name], "bff"),
            ]
            for case, settings, order in cases:
                with self.subTest(peer=name, case=case, order=order), self.assertRaises(SystemExit):
                    deinterlacers.ffmpeg(settings, weave(progressive, order), order, 1)

if __name__ == "__main__":
    unittest.main()
