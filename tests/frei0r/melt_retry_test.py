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
# consumer names: frames writes it, empty leaves it empty (as the race does)
# and none does not make it, each exiting 0; fail writes nothing and exits
# 3. It counts its calls in $MELT_CALLS.
STAND_IN = r"""#!/bin/bash
for arg; do
  [[ $arg == avformat:* ]] && out=${arg#avformat:}
done
calls=$(($(cat "$MELT_CALLS" 2>/dev/null || echo 0) + 1))
echo $calls >"$MELT_CALLS"
plan=($MELT_PLAN)
case ${plan[calls - 1]:-} in
  frames) echo frames >"$out" ;;
  empty) : >"$out" ;;
  none) ;;
  fail) echo "melt stand-in: failed" >&2; exit 3 ;;
  *) echo "melt stand-in: call $calls, not in the plan $MELT_PLAN" >&2; exit 99 ;;
esac
"""

OUTPUT = "out.mp4"
ARGS = ["project.mlt", "-consumer", f"avformat:{OUTPUT}", "progressive=1"]
# As docs/editors.md's blocks end.
BLOCK = f"melt {' '.join(ARGS)} &&\n    test -s {OUTPUT}\n"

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


def read(path):
    with open(path) as file:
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
        runners = {"run_melt": run_shell, "melt.render": run_python, "a block": run_block}
        for (plan, calls, failure), (name, runner) in ((case, runner) for case in CASES for runner in runners.items()):
            with self.subTest(plan=plan, helper=name):
                folder = self.work(f"{name}-{plan}")
                printed, problem = runner(folder, {**self.env, "MELT_PLAN": plan})
                self.assertEqual(self.calls_made(), calls)
                self.assertEqual(notes(printed), [melt.note(OUTPUT, tries) for tries in range(1, calls)])
                if failure is None:
                    self.assertIsNone(problem)
                    self.assertEqual(read(os.path.join(folder, OUTPUT)), "frames\n")
                else:
                    self.assertIn(failure, problem or "")

    def test_a_block_that_fails_elsewhere_runs_once(self):
        for index, (block, plan, calls) in enumerate(ONCE):
            with self.subTest(block=block):
                printed, problem = run_block(self.work(f"once-{index}"), {**self.env, "MELT_PLAN": plan}, block)
                self.assertEqual(self.calls_made(), calls)
                self.assertEqual(notes(printed), [])
                self.assertIn("exit status 1", problem or "")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + ["-v"] + sys.argv[1:])
