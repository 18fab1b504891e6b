#!/usr/bin/python3 -B
"""The helpers that meet melt's start-up race (Debian 12's melt now and then
exits 0 having written nothing): run_melt of tests/common/checks.sh for the
shell tests, fendrel.testing.melt.render for the Python ones, and fendrel.testing.pages for
a page's block that ends by checking melt's file. Each runs, in place of
melt, a stand-in that does what the case plans for each call, and must run
it again where it exited 0 and wrote nothing, with a note, at most three
times in all, and never after any other outcome.

    melt_retry_test.py
"""
import contextlib
import io
import os
import subprocess
import sys
import tempfile
import unittest

from fendrel.testing import melt, pages

CHECKS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common", "checks.sh")

# Call N of the stand-in does word N of $MELT_PLAN to the file its avformat
# consumer names: frames writes it (a copy of $MELT_VIDEO, or the word
# frames), empty leaves it empty (as the race does), cut writes the start of
# an MP4 that nothing can read (as on a full disk) and none does not make it,
# each exiting 0; fail writes nothing and exits 3; hang sleeps, as melt now
# and then does for ever. It counts its calls in
# $MELT_CALLS.
STAND_IN = r"""#!/bin/bash
for arg; do
  [[ $arg == avformat:* ]] && out=${arg#avformat:}
done
calls=$(($(cat "$MELT_CALLS" 2>/dev/null || echo 0) + 1))
echo $calls >"$MELT_CALLS"
plan=($MELT_PLAN)
case ${plan[calls - 1]:-} in
  frames) if [ -n "${MELT_VIDEO:-}" ]; then cp "$MELT_VIDEO" "$out"; else echo frames >"$out"; fi ;;
  empty) : >"$out" ;;
  cut) head -c 40960 "${MELT_VIDEO:-/dev/zero}" >"$out" ;;
  none) ;;
  fail) echo "melt stand-in: failed" >&2; exit 3 ;;
  hang) sleep 59.9 ;;
  *) echo "melt stand-in: call $calls, not in the plan $MELT_PLAN" >&2; exit 99 ;;
esac
"""

OUTPUT = "out.mp4"
ARGS = ["project.mlt", "-consumer", f"avformat:{OUTPUT}", "progressive=1"]
# A block that ends by checking only that melt's file is not empty.
BLOCK = f"melt {' '.join(ARGS)} &&\n    test -s {OUTPUT}\n"
# As the melt blocks of docs/hosts.md and docs/editors.md end: ffprobe must
# read a video packet.
READABLE_BLOCK = (f"melt {' '.join(ARGS)} &&\n    ffprobe -v error -select_streams v:0 -count_packets "
                  f"-show_entries stream=nb_read_packets \\\n        {pages.READABLE.format(OUTPUT)}\n")

# (the stand-in's plan, how often it must be called, None where the run
# passes (OUTPUT written) or what its failure must say). Every call but the
# last must be followed by a note.
CASES = [
    ("frames", 1, None),
    ("empty frames", 2, None),
    ("none frames", 2, None),
    ("empty empty frames", 3, None),
    ("empty empty empty", 3, f"wrote nothing to {OUTPUT}, 3 times"),
    ("fail", 1, "exit status 3"),
    ("empty fail", 2, "exit status 3"),
]

# Blocks that fail elsewhere than at their check of melt's file, run once:
# (the block, the plan, how often melt is called).
ONCE = [
    (f"false &&\n    melt {' '.join(ARGS)} &&\n    test -s {OUTPUT}\n", "empty frames", 0),
    (f"melt {' '.join(ARGS)} &&\n    touch {OUTPUT} &&\n    test -s {OUTPUT}\n", "empty frames", 1),
]


def run_shell(folder, env):
    """run_melt in bash, as the shell tests run it: its output, and what the
    test would fail with (None where it passes). So for each runner."""
    script = (f'source "{CHECKS}"\nrun_melt {OUTPUT} {" ".join(ARGS)}\nstatus=$?\n'
              '((status)) && echo "PROBLEM: exit status $status" && cat melt.txt\nexit 0\n')
    done = subprocess.run(["bash", "-c", script], cwd=folder, env=env, capture_output=True, text=True, check=True)
    printed, _, problem = done.stdout.partition("PROBLEM: ")
    return printed, problem or None


def run_python(folder, env):
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        problem = melt.render(ARGS, OUTPUT, folder, env)
    return printed.getvalue(), problem


def run_block(folder, env, block=BLOCK):
    scratch = pages.Scratch(folder, None)
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        scratch.run_block(block, env)
    return printed.getvalue(), "\n".join(scratch.failures) or None


def run_readable_block(folder, env):
    return run_block(folder, env, READABLE_BLOCK)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def notes(printed):
    return [line for line in printed.splitlines() if line.startswith("NOTE: ")]


class Retry(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        stand_ins = os.path.join(self.folder.name, "stand-ins")
        os.makedirs(stand_ins)
        with open(os.path.join(stand_ins, "melt"), "w") as script:
            script.write(STAND_IN)
        os.chmod(os.path.join(stand_ins, "melt"), 0o755)
        self.calls = os.path.join(self.folder.name, "calls")
        self.env = {**os.environ, "PATH": stand_ins + os.pathsep + os.environ["PATH"], "MELT_CALLS": self.calls}
        # A small MP4 whose start, cut at 40 KiB, nothing can read.
        self.video = os.path.join(self.folder.name, "video.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                        "-frames:v", "50", "-c:v", "libx264", "-qp", "0", self.video], check=True)

    def work(self, name):
        """A fresh folder, the stand-in's count at 0."""
        folder = os.path.join(self.folder.name, name)
        os.makedirs(folder)
        if os.path.exists(self.calls):
            os.remove(self.calls)
        return folder

    def calls_made(self):
        return int(read(self.calls)) if os.path.exists(self.calls) else 0

    def test_run_again_only_after_exit_0_with_nothing_written(self):
        # (the runner, whether its melt writes a real video)
        runners = {"run_melt": (run_shell, False), "melt.render": (run_python, False), "a block": (run_block, False),
                   "a block that reads its video": (run_readable_block, True)}
        for (plan, calls, failure), (name, (runner, real)) in ((case, runner) for case in CASES
                                                               for runner in runners.items()):
            with self.subTest(plan=plan, helper=name):
                folder = self.work(f"{name}-{plan}")
                env = {**self.env, "MELT_PLAN": plan, **({"MELT_VIDEO": self.video} if real else {})}
                printed, problem = runner(folder, env)
                self.assertEqual(self.calls_made(), calls)
                self.assertEqual(notes(printed), [melt.note(OUTPUT, tries) for tries in range(1, calls)])
                if failure is None:
                    self.assertIsNone(problem)
                    self.assertEqual(read(os.path.join(folder, OUTPUT)), read(self.video) if real else b"frames\n")
                else:
                    self.assertIn(failure, problem or "")

    def test_a_melt_that_hangs_is_ended_and_run_again(self):
        # (the plan, how often it must be called, what its failure says)
        for plan, calls, failure in (("hang frames", 2, None), ("hang hang hang", 3, "had not ended after 1 s, 3 times")):
            with self.subTest(plan=plan):
                folder = self.work(f"hang-{plan}")
                env = {**self.env, "MELT_PLAN": plan}
                saved, melt.HANG_SECONDS = melt.HANG_SECONDS, 1
                try:
                    printed, problem = run_python(folder, env)
                finally:
                    melt.HANG_SECONDS = saved
                self.assert_ended_and_run_again(printed, problem, calls, failure)
        # A page's block whose time limit ends while melt runs.
        for plan, calls, failure in (("hang frames", 2, None), ("hang hang hang", 3, "exit status -9")):
            with self.subTest(plan=plan, helper="a block"):
                folder = self.work(f"block-hang-{plan}")
                scratch = pages.Scratch(folder, None)
                printed = io.StringIO()
                with contextlib.redirect_stdout(printed):
                    scratch.run_block(BLOCK, {**self.env, "MELT_PLAN": plan}, 1)
                self.assert_ended_and_run_again(printed.getvalue(), "\n".join(scratch.failures) or None, calls,
                                                failure)

    def assert_ended_and_run_again(self, printed, problem, calls, failure):
        self.assertEqual(self.calls_made(), calls)
        self.assertEqual(len(notes(printed)), calls - 1)
        self.assertTrue(all("had not ended after 1 s" in line for line in notes(printed)), printed)
        if failure is None:
            self.assertIsNone(problem)
        else:
            self.assertIn(failure, problem or "")
        # The stand-in's sleep was ended with it.
        self.assertEqual(subprocess.run(["pgrep", "-f", "sleep 59.9"], capture_output=True).returncode, 1)

    def test_a_video_cut_short_fails_the_block_that_reads_it_once(self):
        # What melt leaves on a full disk, with exit 0: a block that checks
        # only that the file is not empty passes it.
        for block, failure in ((READABLE_BLOCK, "exit status 1"), (BLOCK, None)):
            with self.subTest(block=block):
                folder = self.work(f"cut-{failure is None}")
                printed, problem = run_block(folder, {**self.env, "MELT_PLAN": "cut", "MELT_VIDEO": self.video}, block)
                self.assertEqual(self.calls_made(), 1)
                self.assertEqual(notes(printed), [])
                if failure:
                    self.assertIn(failure, problem or "")
                else:
                    self.assertIsNone(problem)

    def test_a_block_that_fails_elsewhere_runs_once(self):
        for index, (block, plan, calls) in enumerate(ONCE):
            with self.subTest(block=block):
                printed, problem = run_block(self.work(f"once-{index}"), {**self.env, "MELT_PLAN": plan}, block)
                self.assertEqual(self.calls_made(), calls)
                self.assertEqual(notes(printed), [])
                self.assertIn("exit status 1", problem or "")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + ["-v"] + sys.argv[1:])
