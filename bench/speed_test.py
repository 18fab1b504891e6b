"""Checks of bench/speed.py that need no build: the marked part of a page, and
the numbers read from the build folder given (a stand-in plainframes)."""
import os
import tempfile
import unittest

import speed

B, E = speed.BEGIN, speed.END


class ReplaceMarked(unittest.TestCase):
    def test_only_the_marked_part_changes(self):
        cases = [
            # (page, section, result)
            (f"# T\n\nabove\n{B}\nold\ntable\n{E}\nbelow\n", "new", f"# T\n\nabove\n{B}\nnew\n{E}\nbelow\n"),
            (f"{B}\n{E}\n", "new\n", f"{B}\nnew\n{E}\n"),
            (f"above\n  {B}  \nold\n{E}", "new", f"above\n  {B}  \nnew\n{E}"),
            ("prose only\n", "new", f"prose only\n\n{B}\nnew\n{E}\n"),
            ("no line end", "new", f"no line end\n\n{B}\nnew\n{E}\n"),
            ("", "new", f"{B}\nnew\n{E}\n"),
        ]
        for page, section, want in cases:
            with self.subTest(page=page):
                self.assertEqual(speed.replace_marked(page, section), want)

    def test_broken_markers_are_refused(self):
        for page in (f"{B}\nold\n", f"{E}\nold\n{B}\n", f"{B}\n{B}\n{E}\n"):
            with self.subTest(page=page), self.assertRaises(SystemExit):
                speed.replace_marked(page, "new")

    def test_other_markers_leave_these_alone(self):
        page = f"{B}\nkept\n{E}\n<!-- q: begin -->\nold\n<!-- q: end -->\n"
        self.assertEqual(speed.replace_marked(page, "new", "<!-- q: begin -->", "<!-- q: end -->"),
                         f"{B}\nkept\n{E}\n<!-- q: begin -->\nnew\n<!-- q: end -->\n")



class TheBuildGiven(unittest.TestCase):
    """The numbers come from the build folder named, and only when asked."""

    def test_reads_the_numbers_of_the_folder_given(self):
        with tempfile.TemporaryDirectory() as folder:
            program = os.path.join(folder, "tools", "plainframes", "plainframes")
            os.makedirs(os.path.dirname(program))
            with open(program, "w") as out:
                out.write('#!/bin/sh\necho \'{"default_threshold": 7, "slider_min": 0, "slider_max": 70, '
                          '"largest_comb": 99}\'\n')
            os.chmod(program, 0o755)
            build = speed.read_build(folder)
            self.assertEqual(build, speed.Build(folder, 7, 99, 70))
            self.assertEqual(speed.thresholds(build), (7, speed.EVERY_PIXEL, 99))
            self.assertEqual([speed.threshold(build, name) for _, name, _ in speed.COPY_TARGETS],
                             [7, -1, -1, 99, 99])

    def test_a_folder_without_a_build_is_a_plain_error(self):
        with tempfile.TemporaryDirectory() as folder, self.assertRaises(SystemExit) as raised:
            speed.read_build(folder)
        self.assertIn("build it first", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
