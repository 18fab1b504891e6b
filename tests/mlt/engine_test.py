#!/usr/bin/python3 -B
"""libmltfendrel.so in the real MLT: melt with -filter fendrel, MLT pointed
at the build's module folder (MLT's own modules and this one) and data
folder.

On a lossless RGB clip (FFV1, BGRA, woven testsrc2, top field first) the
output is plainframes' bytes whatever the consumer asks (progressive, either
field order: MLT's deinterlacer and field shift do not run), on 1, 2, 8 and
all of MLT's threads, at each frame's keyframed threshold, for thresholds
outside the slider, and with the view option (its marker opaque). Asked for
a smaller picture, it scales after its work, not before. On interlaced 4:2:0
H.264 (fendrel.video) the output has no more colour fringes than a
field-by-field conversion gives (fendrel.testing.routes), and the same bytes on any
number of threads.

    engine_test.py MLT_REPOSITORY MLT_DATA PLAINFRAMES WORK_DIR
"""
import os
import subprocess
import sys

import numpy as np

from fendrel import clip, picture, video
from fendrel.testing import melt, pages, routes

SIZE = (720, 576)
FRAMES = 4

# (case, the filter's properties, the consumer's, plainframes' options for
# every frame)
CASES = [
    ("progressive consumer", [], ["progressive=1"], []),
    ("interlaced consumer, top field first", [], ["progressive=0", "top_field_first=1"], []),
    ("interlaced consumer, bottom field first", [], ["progressive=0", "top_field_first=0"], []),
    ("the profile's consumer", [], [], []),
    ("threshold 90, one thread", ["threshold=90", "threads=1"], ["progressive=1"], ["--threshold", "90"]),
    ("threshold 90, two threads", ["threshold=90", "threads=2"], ["progressive=1"], ["--threshold", "90"]),
    ("threshold 90, eight threads", ["threshold=90", "threads=8"], ["progressive=1"], ["--threshold", "90"]),
    ("threshold 90, MLT's threads", ["threshold=90", "threads=0"], ["progressive=1"], ["--threshold", "90"]),
    ("melt's argument", [":90"], ["progressive=1"], ["--threshold", "90"]),
    ("a negative threshold", ["threshold=-5"], ["progressive=1"], ["--threshold", "-5"]),
    ("a threshold above the slider", ["threshold=4000000"], ["progressive=1"], ["--threshold", "4000000"]),
]
# Keyframes at frames 0 and 3: the threshold at each frame in between.
KEYFRAMES = ("threshold=0=60;3=240", [60, 120, 180, 240])


class Test(pages.Scratch):
    def __init__(self, repository, data, plainframes, work):
        super().__init__(work, plainframes)
        self.env = {**os.environ, "MLT_REPOSITORY": repository, "MLT_DATA": data}

    def module_found(self):
        done = subprocess.run(["melt", "-query", "filters"], env=self.env, capture_output=True, text=True)
        if " fendrel\n" not in done.stdout + "\n":
            self.fail(f"melt does not find the filter fendrel in {self.env['MLT_REPOSITORY']}:\n{done.stdout}{done.stderr}")
            return False
        return True

    def render(self, source, name, filter_properties, consumer, frames=FRAMES, size=SIZE):
        """The filtered clip as an array of BGRA frames (a lossless export),
        or None after a failure."""
        if filter_properties[:1] and filter_properties[0].startswith(":"):
            service, rest = ["fendrel" + filter_properties[0]], filter_properties[1:]
        else:
            service, rest = ["fendrel"], filter_properties
        problem = melt.render(["-silent", source, f"out={frames - 1}", "-filter", *service, *rest, "-consumer",
                               f"avformat:{name}.mkv", "vcodec=ffv1", "pix_fmt=bgra", "an=1", "real_time=-1",
                               *consumer], name + ".mkv", self.work, self.env)
        return self.rendered(name, problem, size, frames)

    def plain(self, name, options):
        out = self.path(name + ".plain.bgra")
        subprocess.run([self.plainframes, *options, "%dx%d" % SIZE, self.path("rgb.bgra"), out], check=True)
        return picture.read_frames(out, *SIZE)

    def rgb_cases(self):
        clip.write_frames(self.path("rgb.bgra"), clip.weave(b"".join(clip.testsrc2(*SIZE, 2 * FRAMES)), *SIZE))
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                        "%dx%d" % SIZE, "-r", "25", "-i", self.path("rgb.bgra"), "-c:v", "ffv1", "-pix_fmt", "bgra",
                        "-field_order", "tt", self.path("rgb.mkv")], check=True)
        for index, (case, properties, consumer, options) in enumerate(CASES):
            self.same(case, self.render("rgb.mkv", f"case{index}", properties, consumer), self.plain(f"case{index}", options))

        keyframes, thresholds = KEYFRAMES
        shown = self.render("rgb.mkv", "keyframes", [keyframes], ["progressive=1"])
        expected = [self.plain(f"keyframe{t}", ["--threshold", str(t)])[index] for index, t in enumerate(thresholds)]
        self.same(f"keyframes {keyframes}", shown, expected)

        # The marker opaque, every other byte the rule's: the clip's alpha
        # is opaque, so all of the output is.
        shown = self.render("rgb.mkv", "show", ["show_unprocessed=1"], ["progressive=1"])
        expected = self.plain("show", ["--show-unprocessed"]).copy()
        if (expected[..., 3] != 255).sum() == 0:
            self.fail("plainframes paints no marker on the clip: the view option is not tested")
        expected[..., 3] = 255
        self.same("the view option, its marker opaque", shown, expected)

        # A smaller picture (a preview, a project of another size): the
        # filter's output scaled, far nearer to plainframes' scaled than to
        # the woven clip's scaled. Square pixels, so that MLT does not pad
        # the picture for the profile's aspect.
        small = (SIZE[0] // 2, SIZE[1] // 2)
        shown = self.render("rgb.mkv", "small", [], ["progressive=1", f"width={small[0]}", f"height={small[1]}",
                                                      "sample_aspect_num=1", "sample_aspect_den=1",
                                                      "display_aspect_num=5", "display_aspect_den=4"], size=small)
        if shown is not None:
            near = {}
            for name in ("rgb.bgra", "case0.plain.bgra"):
                scaled = self.path(name + ".small")
                subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                                "%dx%d" % SIZE, "-i", self.path(name), "-vf", "scale=%d:%d" % small, "-f", "rawvideo",
                                scaled], check=True)
                ref = picture.read_frames(scaled, *small)[:FRAMES]
                near[name] = float(np.abs(routes.luma(shown.astype(np.float64)) - routes.luma(ref.astype(np.float64))).mean())
            print(f"a smaller picture: {near['case0.plain.bgra']:.2f} from plainframes' scaled, "
                  f"{near['rgb.bgra']:.2f} from the woven clip's")
            if not near["case0.plain.bgra"] < near["rgb.bgra"] / 3:
                self.fail(f"a smaller picture is not the filter's output scaled: {near}")

    def odd_sizes(self):
        """An odd size: exactly plainframes' bytes on RGB; 10-bit 4:2:2 (MLT
        makes it 8-bit) the size and frame count MLT gives without the
        filter, and the picture the clip's."""
        odd = (721, 577)
        clip.write_frames(self.path("odd.bgra"), clip.weave(b"".join(clip.testsrc2(*odd, 2 * FRAMES)), *odd))
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                        "%dx%d" % odd, "-r", "25", "-i", self.path("odd.bgra"), "-c:v", "ffv1", "-pix_fmt", "bgra",
                        self.path("odd.mkv")], check=True)
        shown = self.render("odd.mkv", "odd-shown", [], ["progressive=1"], size=odd)
        subprocess.run([self.plainframes, "%dx%d" % odd, self.path("odd.bgra"), self.path("odd.plain.bgra")], check=True)
        self.same("721x577 RGB", shown, picture.read_frames(self.path("odd.plain.bgra"), *odd))
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                        "%dx%d" % odd, "-r", "25", "-i", self.path("odd.bgra"), "-vf", "scale=interl=1",
                        "-c:v", "ffv1", "-pix_fmt", "yuv422p10le", self.path("odd422.mkv")], check=True)
        sizes = {}
        for name, properties in (("odd422-alone", None), ("odd422-shown", [])):
            args = ["-silent", "odd422.mkv", f"out={FRAMES - 1}"] + ([] if properties is None else ["-filter", "fendrel"])
            problem = melt.render(args + ["-consumer", f"avformat:{name}.mkv", "vcodec=ffv1", "pix_fmt=bgra", "an=1",
                                          "real_time=-1", "progressive=0"], name + ".mkv", self.work, self.env)
            if problem:
                self.fail(f"{name}: melt: {problem}")
                return
            sizes[name] = routes.probe(self.path(name + ".mkv"))["video"][0]
        keys = ("width", "height", "nb_read_frames")
        if [sizes["odd422-shown"][k] for k in keys] != [sizes["odd422-alone"][k] for k in keys]:
            self.fail(f"721x577 4:2:2: {sizes}")
            return
        width, height = sizes["odd422-shown"]["width"], sizes["odd422-shown"]["height"]
        alone = routes.decode(self.path("odd422-alone.mkv"), self.path("odd422-alone.bgra"), width, height, False)
        shown = routes.decode(self.path("odd422-shown.mkv"), self.path("odd422-shown.bgra"), width, height, False)
        # The kept rows stay the clip's (within the conversions' rounding):
        # the kernel keeps every other row from the last one up.
        rows = slice((height - 1) % 2, None, 2)
        kept = float(np.abs(alone[:, rows].astype(np.float64) - shown[:, rows]).mean())
        print(f"721x577 4:2:2 10-bit: {width}x{height} as MLT gives it, kept rows {kept:.2f} from the clip's")
        if kept > 2.0:
            self.fail(f"721x577 4:2:2: the kept rows are {kept:.2f} from the clip's")

    def yuv_cases(self):
        count = 2 * FRAMES
        video.write(self.path("h264.mp4"), *SIZE, count, audio=True)
        fields, filtered = routes.reference(self.path("h264.mp4"), 150, self.plainframes, self.path("h264"))
        for case, consumer in (("progressive", ["progressive=1"]), ("interlaced", ["progressive=0", "top_field_first=1"])):
            shown = self.render("h264.mp4", f"h264-{case}", [], consumer, frames=count)
            if shown is None:
                continue
            share, problem = routes.colour_fringes(fields[:count], filtered[:count], shown)
            if share is None or problem:
                self.fail(f"4:2:0 H.264, {case} consumer: {problem}")
                continue
            print(f"4:2:0 H.264, {case} consumer: {100 * share:.1f}% colour fringes")
        # The colour conversions run in bands too: the same bytes on any
        # number of threads, into the 4:2:2 MLT asks by default and into the
        # 4:2:0 a consumer may ask (whose chroma rows mix several rows).
        for asked in ("yuv422", "yuv420p"):
            consumer = ["progressive=1", f"mlt_image_format={asked}"]
            one = self.render("h264.mp4", f"h264-{asked}-threads1", ["threads=1"], consumer, frames=count)
            for threads in (2, 8, 0):
                more = self.render("h264.mp4", f"h264-{asked}-threads{threads}", [f"threads={threads}"], consumer,
                                   frames=count)
                if one is not None and more is not None and not np.array_equal(one, more):
                    self.fail(f"4:2:0 H.264 into {asked}: threads={threads} differs from threads=1")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.split("\n\n")[-1])
    repository, data, plainframes, work = (os.path.abspath(a) for a in sys.argv[1:])
    Test.fresh(work)
    test = Test(repository, data, plainframes, work)
    if test.module_found():
        test.rgb_cases()
        test.odd_sizes()
        test.yuv_cases()
    test.finish("all of the MLT filter's checks passed")


if __name__ == "__main__":
    main()
