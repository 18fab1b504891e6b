#!/usr/bin/python3 -B
"""The native filter as Kdenlive and Shotcut use it: their descriptions
(the build's editors/ folder) checked against the filter's YAML as melt
reports it, and the projects each editor saved with Deinterlace (Fendrel) on
an interlaced clip (projects/) rendered by melt, the editors' engine
(Kdenlive's under xvfb-run, for its Qt transitions), with nothing else set.

On the lossless RGB clip the projects give plainframes' bytes for every
consumer the editors' presets make (progressive, interlaced of either field
order, the project's own), on 1, 2 and 8 threads, at each frame's keyframed
threshold; at a preview's size, and in a project of another size, the
filter's output scaled. On the 4:2:0 H.264 clip with sound they have no more
colour fringes than a field-by-field conversion (fendrel.testing.routes), exported
progressive and as the project is, and MLT's deinterlacer has not run.
Then every sh block of docs/editors.md is run as written on those projects
and its file checked as readme.Commands checks docs/hosts.md's routes (every frame, progressive,
the sound, filtered, no fringes), and run again where MLT has its own
modules only: it must fail.

    editors_test.py MLT_REPOSITORY MLT_DATA PLAINFRAMES EDITORS_DIR WORK_DIR
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

import numpy as np

from fendrel import clip, picture, video
from fendrel.testing import melt, pages, routes

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "frei0r"))
import editors  # noqa: E402

SIZE, FRAMES = (720, 576), 4
SERVICE = "fendrel"
PROJECTS = {"kdenlive": "kdenlive.kdenlive", "shotcut": "shotcut.mlt"}
H264_PROJECTS = {"kdenlive": "kdenlive-h264.kdenlive", "shotcut": "shotcut-h264.mlt"}
# The consumers the editors' stock presets make, for a lossless RGB export.
CONSUMERS = [
    ("progressive", ["progressive=1"]),
    ("interlaced, top field first", ["progressive=0", "top_field_first=1"]),
    ("interlaced, bottom field first", ["progressive=0", "top_field_first=0"]),
    ("the project's own", []),
]
# docs/editors.md's blocks: (a line of the block, the editor whose project
# it renders, the project's name there, the file it writes).
BLOCKS = [
    ("melt project.mlt", "shotcut", "project.mlt", "shotcut-deinterlaced.mp4"),
    ("melt project.kdenlive", "kdenlive", "project.kdenlive", "kdenlive-deinterlaced.mp4"),
]
# A Kdenlive project runs as long as its black track (20 minutes): a block
# that renders it whole is ended.
BLOCK_TIMEOUT = 240
# The mean luma distance of the kept rows from the field-true source's at
# most, on the H.264 clip.
KEPT_ROWS = 2.0
# (case, the filter's properties, plainframes' threshold at each frame)
SETTINGS = [
    ("threshold 90, one thread", {"threshold": "90", "threads": "1"}, [90] * FRAMES),
    ("threshold 90, two threads", {"threshold": "90", "threads": "2"}, [90] * FRAMES),
    ("threshold 90, eight threads", {"threshold": "90", "threads": "8"}, [90] * FRAMES),
    ("keyframes 60 to 240", {"threshold": "0=60;3=240"}, [60, 120, 180, 240]),
]


class Test(pages.Scratch):
    def __init__(self, repository, data, plainframes, descriptions, work):
        super().__init__(work, plainframes)
        self.descriptions = descriptions
        self.env = {**os.environ, "MLT_REPOSITORY": repository, "MLT_DATA": data}

    # The descriptions ----------------------------------------------------

    def check_descriptions(self):
        done = subprocess.run(["melt", "-query", f"filter={SERVICE}"], env=self.env, capture_output=True, text=True)
        names = set(re.findall(r"^  - identifier: (\S+)$", done.stdout, re.M))
        default = re.search(r"identifier: threshold\n(?:    .*\n)*?    default: (\S+)", done.stdout)
        if not names or not default:
            self.fail(f"melt does not report the filter {SERVICE}'s parameters:\n{done.stdout}{done.stderr}")
            return
        kdenlive = os.path.join(self.descriptions, "kdenlive", "fendrel.xml")
        effect = ET.parse(kdenlive).getroot()
        if (effect.get("tag"), effect.get("id"), effect.findtext("name")) != (SERVICE, SERVICE, "Deinterlace (Fendrel)"):
            self.fail(f"{kdenlive}: not the effect {SERVICE} named Deinterlace (Fendrel)")
        for p in effect.findall("parameter"):
            if p.get("name") not in names:
                self.fail(f"{kdenlive}: {p.get('name')!r} is no parameter of the filter ({sorted(names)})")
        # One author for the filter in MLT and in Kdenlive, and the frei0r
        # effect's (whose description editors.py holds to the plug-in).
        creator = re.search(r"^creator: (.*)$", done.stdout, re.M)
        frei0r_author = ET.parse(os.path.join(self.descriptions, "kdenlive", "frei0r_fendrel.xml")).getroot().findtext(
            "author")
        authors = (effect.findtext("author"), creator.group(1).strip() if creator else None, frei0r_author)
        if len(set(authors)) != 1:
            self.fail(f"{kdenlive}: the author, MLT's creator and the frei0r effect's author differ: {authors}")
        threshold = effect.find("parameter[@name='threshold']")
        if threshold is None or (threshold.get("type"), threshold.get("min"), threshold.get("max"),
                                 threshold.get("default")) != ("animated", "0", "300", default.group(1)):
            self.fail(f"{kdenlive}: the threshold is not keyframable 0..300 with the filter's default")
        shotcut = os.path.join(self.descriptions, "shotcut", "deinterlace_fendrel")
        meta = open(os.path.join(shotcut, "meta.qml")).read()
        ui = open(os.path.join(shotcut, "ui.qml")).read()
        if f"mlt_service: '{SERVICE}'" not in meta or "property: 'threshold'" not in meta:
            self.fail(f"{shotcut}/meta.qml: not the filter {SERVICE} with the threshold keyframable")
        declared = editors.shotcut_names(ui)
        for name in ("thresholdParam", "showParam"):
            if declared.get(name) not in names:
                self.fail(f"{shotcut}/ui.qml: {name} {declared.get(name)!r} is no parameter of the filter")
        if str(declared.get("thresholdDefault")) != str(float(default.group(1))):
            self.fail(f"{shotcut}/ui.qml: the threshold's default is not the filter's")
        for path in (os.path.join(shotcut, "meta.qml"), os.path.join(shotcut, "ui.qml")):
            done = subprocess.run(["/usr/lib/qt5/bin/qmllint", path], capture_output=True, text=True)
            if done.returncode:
                self.fail(f"{path} does not parse: {done.stdout}{done.stderr}")

    # The projects --------------------------------------------------------

    def project(self, editor, saved, out, properties=None, profile=None):
        """The editor's project as saved, its filter's properties set, its
        profile's size changed, written to out in the work folder."""
        tree = ET.parse(os.path.join(here, "projects", saved))
        filters = list(editors.effect_filters(tree.getroot(), SERVICE))
        if len(filters) != 1:
            raise SystemExit(f"{saved} has {len(filters)} {SERVICE} filters, not one")
        for name, value in (properties or {}).items():
            editors.set_property(filters[0], name, value)
        if profile:
            for element in tree.getroot().iter("profile"):
                element.set("width", str(profile[0]))
                element.set("height", str(profile[1]))
        if tree.getroot().get("root") is not None:
            tree.getroot().set("root", self.work)
        # The RGB projects name their clip interlaced.mkv, the H.264 ones
        # interlaced.mp4, as saved beside them.
        tree.write(self.path(out), encoding="utf-8", xml_declaration=True)

    def render(self, editor, saved, name, consumer, frames, size, **changes):
        self.project(editor, saved, name + ".mlt", **changes)
        command = ["-silent", name + ".mlt", f"out={frames - 1}", "-consumer", f"avformat:{name}.mkv", "vcodec=ffv1",
                   "pix_fmt=bgra", "an=1", "real_time=-1", *consumer]
        # Kdenlive's projects use its Qt transitions, which need a display.
        problem = self.melt(command, name + ".mkv", editor == "kdenlive")
        return self.rendered(name, problem, size, frames)

    def melt(self, args, output, display):
        # xvfb-run -a melt, as docs/editors.md has it for Kdenlive's projects.
        return melt.render(args, output, self.work, self.env, ["xvfb-run", "-a"] if display else [])

    def plain(self, name, threshold):
        out = self.path(f"{name}.plain.bgra")
        subprocess.run([self.plainframes, "--threshold", str(threshold), "%dx%d" % SIZE, self.path("interlaced.bgra"),
                        out], check=True)
        return picture.read_frames(out, *SIZE)[:FRAMES]

    def scaled_near(self, case, shown, small, plain):
        """shown (at size small) is plainframes' output scaled, far nearer to
        it than to the woven clip scaled."""
        if shown is None:
            return
        near = {}
        for name, frames in (("woven", picture.read_frames(self.path("interlaced.bgra"), *SIZE)[:FRAMES]),
                             ("plain", plain)):
            raw = self.path(f"{case}.{name}.bgra")
            picture.write_frames(raw, frames)
            subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                            "%dx%d" % SIZE, "-i", raw, "-vf", "scale=%d:%d" % small, "-f", "rawvideo", raw + ".small"],
                           check=True)
            ref = picture.read_frames(raw + ".small", *small)
            near[name] = float(np.abs(routes.luma(shown.astype(np.float64)) - routes.luma(ref.astype(np.float64))).mean())
        print(f"{case}: {near['plain']:.2f} from plainframes' scaled, {near['woven']:.2f} from the woven clip's")
        if not near["plain"] < near["woven"] / 2:
            self.fail(f"{case}: not the filter's output scaled ({near})")

    def rgb(self):
        clip.write_frames(self.path("interlaced.bgra"), clip.weave(b"".join(clip.testsrc2(*SIZE, 2 * FRAMES)), *SIZE))
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
                        "%dx%d" % SIZE, "-r", "25", "-i", self.path("interlaced.bgra"), "-c:v", "ffv1", "-pix_fmt", "bgra",
                        "-field_order", "tt", self.path("interlaced.mkv")], check=True)
        default = self.plain("default", 150)
        # melt's consumer of another size takes a profile's pixel aspect
        # unless told the project's (the clip's square pixels).
        small = (SIZE[0] // 2, SIZE[1] // 2)
        square = ["sample_aspect_num=1", "sample_aspect_den=1", "display_aspect_num=5", "display_aspect_den=4"]
        for editor, saved in PROJECTS.items():
            for index, (case, consumer) in enumerate(CONSUMERS):
                self.same(f"{editor}, as saved, {case} consumer",
                          self.render(editor, saved, f"{editor}-{index}", consumer, FRAMES, SIZE), default)
            for index, (case, properties, thresholds) in enumerate(SETTINGS):
                expected = [self.plain(f"{editor}-s{index}-{t}", t)[frame] for frame, t in enumerate(thresholds)]
                self.same(f"{editor}, {case}", self.render(editor, saved, f"{editor}-s{index}", ["progressive=1"], FRAMES,
                                                           SIZE, properties=properties), expected)
            # A preview at half the size, and a project of half the size.
            self.scaled_near(f"{editor}, a preview's size",
                             self.render(editor, saved, f"{editor}-preview", ["progressive=1", f"width={small[0]}",
                                                                              f"height={small[1]}", *square],
                                         FRAMES, small), small, default)
            self.scaled_near(f"{editor}, a project of another size",
                             self.render(editor, saved, f"{editor}-resized", ["progressive=1"], FRAMES, small,
                                         profile=small), small, default)

    def h264(self):
        count = 2 * FRAMES
        video.write(self.path("interlaced.mp4"), *SIZE, 50, audio=True)
        fields, filtered = routes.reference(self.path("interlaced.mp4"), 150, self.plainframes, self.path("h264"))
        fields, filtered = fields[:count], filtered[:count]
        for editor, saved in H264_PROJECTS.items():
            for case, consumer in (("progressive", ["progressive=1"]), ("the project's own", [])):
                shown = self.render(editor, saved, f"{editor}-h264-{case.split()[-1]}", consumer, count, SIZE)
                if shown is None:
                    continue
                share, problem = routes.colour_fringes(fields, filtered, shown)
                if share is None or problem:
                    self.fail(f"{editor}, 4:2:0 H.264, {case} consumer: {problem}")
                    continue
                # MLT's deinterlacer changes the kept rows too (by about 4
                # in luma on this clip): here they are the field-true
                # source's, within the conversions' error (about 1).
                kept = float(np.abs(routes.luma(shown[:, 1::2].astype(np.float64)) -
                                    routes.luma(fields[:, 1::2].astype(np.float64))).mean())
                print(f"{editor}, 4:2:0 H.264, {case} consumer: {100 * share:.1f}% colour fringes, "
                      f"kept rows {kept:.2f} from the source's")
                if kept > KEPT_ROWS:
                    self.fail(f"{editor}, 4:2:0 H.264, {case} consumer: the kept rows are not the source's "
                              f"({kept:.2f} apart): MLT deinterlaced before the filter")


    def blocks(self):
        blocks = pages.sh_blocks(open(os.path.join(here, "..", "..", "docs", "editors.md")).read())
        matched, problems = pages.match(blocks, BLOCKS, "docs/editors.md")
        for problem in problems:
            self.fail(problem)
        # MLT's own modules, without this one.
        mine = self.env["MLT_REPOSITORY"]
        theirs = self.path("mlt-modules")
        os.makedirs(theirs, exist_ok=True)
        for name in os.listdir(mine):
            if name != "libmltfendrel.so" and not os.path.lexists(os.path.join(theirs, name)):
                os.symlink(os.path.realpath(os.path.join(mine, name)), os.path.join(theirs, name))
        for block, entry in zip(blocks, matched):
            if entry is None:
                continue
            # The project as a user has it beside the clip, under the name
            # the block gives it.
            editor, project, output = entry[1:]
            self.project(editor, H264_PROJECTS[editor], project)
            print(f"running:\n{block}")
            self.check_readable(block, output)
            if self.run_block(block, self.env, BLOCK_TIMEOUT) is None:
                continue
            self.route("interlaced.mp4", output, 150)
            if not os.path.isfile(self.path(output)):
                continue
            problem = pages.fails_without_plugin(block, self.work, self.env, output, BLOCK_TIMEOUT,
                                                 {"MLT_REPOSITORY": theirs})
            if problem:
                self.fail(problem)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__.split("\n\n")[-1])
    repository, data, plainframes, descriptions, work = (os.path.abspath(a) for a in sys.argv[1:])
    Test.fresh(work)
    test = Test(repository, data, plainframes, descriptions, work)
    test.check_descriptions()
    test.rgb()
    test.h264()
    test.blocks()
    test.finish("all of the editors' checks of the MLT filter passed")


if __name__ == "__main__":
    main()
