"""Checks of bench/speed.py that need no build: the marked part of a page."""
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

    def test_default_threshold_is_the_kernels(self):
        self.assertEqual(speed.THRESHOLDS[0], speed.DEFAULT)
        self.assertIsInstance(speed.DEFAULT, int)


if __name__ == "__main__":
    unittest.main()
