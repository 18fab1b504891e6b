#!/usr/bin/python3 -B
"""fendrel.so in Kdenlive and Shotcut on the video users bring: interlaced
4:2:0 H.264 with sound (fendrel.video). MLT converts such a clip straight
into the effect's RGBA as one picture, mixing its two fields' colour, and
converts it field by field only into 4:2:2, which an effect above ours that
MLT runs in 4:2:2 asks for: Kdenlive's Gamma at 100, Shotcut's Wave with
neither deform box ticked (what the docs told users of the frei0r effect
before the native filter; tests/mlt/ tests that one).

The projects each editor saved on such a clip with those settings
(projects/kdenlive-h264.kdenlive, projects/shotcut-h264.mlt: that effect
above ours, the clip's scanning progressive) are rendered by
melt, the editors' engine, as a lossless RGB export, as saved and changed
the way the editors change them (editors.py), and the colour fringes of the
effect's output are measured as readme.Commands measures them
(fendrel.testing.routes): the table below says where there must be none and
where there must be many, so that a change that brings them back is seen.
Where melt exits 0 having written nothing (its start-up race,
fendrel.testing.melt), the render is run again, at most twice more, with a
note.

    editors_colour_test.py PLUGIN_DIR PLAINFRAMES WORK_DIR SOURCE_DIR EDITORS_DIR

EDITORS_DIR holds the editors' descriptions as the build wrote them.
"""
import os
import sys

import editors
from fendrel import build, video
from fendrel.testing import melt, pages, routes

# The clip the projects were saved with: two seconds of 720x576 at 25
# frames a second. The table's renders take its first frames.
SIZE, FRAMES, RENDERED = (720, 576), 50, 4
PROJECTS = {"kdenlive": "kdenlive-h264.kdenlive", "shotcut": "shotcut-h264.mlt"}
DESCRIPTIONS = {"kdenlive": "kdenlive/frei0r_fendrel.xml", "shotcut": "shotcut/fendrel"}

# The exports, as consumer properties. Progressive: Kdenlive's preset saved
# with Scanning progressive, Shotcut's Scan mode progressive. The stock
# export: Kdenlive's presets leave the scanning to the project (interlaced,
# made from the clip), Shotcut's Default keeps it and writes the top field
# first. Interlaced with the clip's field order: what an export needs where
# the clip's scanning is left as MLT probes it.
PROGRESSIVE = ["progressive=1"]
STOCK = {"kdenlive": [], "shotcut": ["top_field_first=1"]}
INTERLACED = ["progressive=0", "top_field_first=1"]

# (the case, editors.py's changes to the project as saved, the export (None:
# the editor's stock one), whether the effect's output has colour fringes)
CASES = [
    ("as saved, exported progressive", {}, PROGRESSIVE, False),
    ("as saved, the stock export", {}, None, False),
    ("the clip's scanning as probed, exported interlaced", {"scanning": "as-probed"}, INTERLACED, False),
    ("without the effect above ours", {"helper": "removed"}, PROGRESSIVE, True),
    ("that effect below ours", {"helper": "after"}, PROGRESSIVE, True),
    ("without it, the clip's scanning as probed, exported interlaced",
     {"helper": "removed", "scanning": "as-probed"}, INTERLACED, True),
]


class Test(pages.Scratch):
    def __init__(self, plugin_dir, plainframes, work, source, descriptions):
        super().__init__(work, plainframes)
        self.source = source
        self.descriptions = descriptions
        # The threshold the editors save the effect with.
        self.threshold = build.defaults(plainframes)["default_threshold"]
        self.env = {**os.environ, "FREI0R_PATH": plugin_dir}

    def project(self, editor, out, **changes):
        """The editor's project as saved on the 4:2:0 clip, changed, written
        to out in the work folder."""
        editors.write_project(editor, os.path.join(self.descriptions, DESCRIPTIONS[editor]),
                              os.path.join(self.source, "tests/frei0r/projects", PROJECTS[editor]), self.path(out),
                              self.threshold, root=self.work, **changes)

    def render(self, editor, name, changes, export):
        """The effect's output of the project changed so, as raw BGRA frames
        (a lossless RGB export), or None after a failure."""
        self.project(editor, name + ".mlt", **changes)
        problem = melt.render(["-silent", name + ".mlt", f"out={RENDERED - 1}", "-consumer", f"avformat:{name}.mkv",
                               "vcodec=ffv1", "pix_fmt=bgra", "an=1", "real_time=-1", *export], name + ".mkv",
                              self.work, self.env)
        if problem:
            self.fail(f"melt on {name}.mlt: {problem}")
            return None
        return routes.decode(self.path(name + ".mkv"), self.path(name + ".bgra"), *SIZE, field_true=False)

    def cases(self):
        fields, filtered = routes.reference(self.path("interlaced.mp4"), self.threshold, self.plainframes,
                                            self.path("interlaced"))
        fields, filtered = fields[:RENDERED], filtered[:RENDERED]
        for editor in PROJECTS:
            for index, (case, changes, export, fringed) in enumerate(CASES):
                shown = self.render(editor, f"{editor}-{index}", changes, STOCK[editor] if export is None else export)
                if shown is None:
                    continue
                if len(shown) != RENDERED:
                    self.fail(f"{editor}, {case}: {len(shown)} frames, not {RENDERED}")
                    continue
                share, problem = routes.colour_fringes(fields, filtered, shown)
                if share is None:
                    self.fail(f"{editor}, {case}: {problem}")
                    continue
                print(f"{editor}, {case}: {100 * share:.1f}% colour fringes")
                if fringed and share <= routes.MOST_FRINGES:
                    self.fail(f"{editor}, {case}: no colour fringes ({100 * share:.1f}%), where MLT mixes the fields' "
                              f"colour (more than {100 * routes.MOST_FRINGES:.0f}%)")
                elif not fringed and problem:
                    self.fail(f"{editor}, {case}: {problem}")


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__.split("\n\n")[-2])
    plugin_dir, plainframes, work, source, descriptions = (os.path.abspath(a) for a in sys.argv[1:])
    Test.fresh(work)
    test = Test(plugin_dir, plainframes, work, source, descriptions)
    video.write(test.path("interlaced.mp4"), *SIZE, FRAMES, audio=True)
    test.cases()
    test.finish("all editors' colour checks passed")


if __name__ == "__main__":
    main()
