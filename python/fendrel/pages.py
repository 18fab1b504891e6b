"""The command lines a page of the documentation shows, for the tests that
run them as written: the page's ```sh blocks, each matched to the one entry
of a test's table that names a line of it, run by bash -e in a test's
scratch folder, and run again where no frei0r plug-in is to be found."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

from fendrel import melt, routes


def sh_blocks(text):
    """The text of each ```sh block, in order."""
    return re.findall(r"^```sh\n(.*?)^```$", text, flags=re.M | re.S)


def match(blocks, table, page):
    """For each block, the entry of table (tuples whose first item is a line
    of a block) that names it, or None; and a sentence for each block that
    matches no entry or more than one, and for each entry that matches no
    block, so that a page and its test cannot part ways."""
    matched, problems = [], []
    for block in blocks:
        entries = [entry for entry in table if entry[0] in block]
        if len(entries) != 1:
            problems.append(f"the {page} block below matches {len(entries)} entries of the test's table:\n{block}")
        matched.append(entries[0] if len(entries) == 1 else None)
    for entry in table:
        if entry not in matched:
            problems.append(f"no {page} block holds \"{entry[0]}\"")
    return matched, problems


def run(block, cwd, env, timeout=None):
    """The block run as written by bash -e (a subprocess.CompletedProcess,
    its output as text), and in its ran the commands it ran, as bash traces
    them (set -x, kept apart from its output): "+ COMMAND ARGS...". A block still running after timeout seconds is
    ended, with every process it started (its own process group), and
    fails."""
    with tempfile.TemporaryFile() as trace:
        fd = trace.fileno()
        # On the block's first line, so that bash's messages give the
        # block's own line numbers.
        script = f"BASH_XTRACEFD={fd}; set -x; {block}"
        with subprocess.Popen(["bash", "-e", "-c", script], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, pass_fds=(fd,),
                              start_new_session=True) as process:
            try:
                stdout, stderr = process.communicate(timeout=timeout)
                done = subprocess.CompletedProcess(["bash", "-e", "-c", block], process.returncode, stdout, stderr)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                stdout, stderr = process.communicate()
                done = subprocess.CompletedProcess(["bash", "-e", "-c", block], -signal.SIGKILL, stdout,
                                                   f"{stderr}ended after {timeout} s\n")
        trace.seek(0)
        done.ran = [line for line in trace.read().decode(errors="replace").splitlines() if line.startswith("+ ")]
    return done


def written_check(block):
    """The file that the block's last command checks was written (test -s
    FILE), or None."""
    found = re.search(r"\btest -s (\S+)\s*\Z", block)
    return found.group(1) if found else None


def melt_wrote_nothing(block, done):
    """Whether the block, run (see run), failed at its last command alone, a
    check that the melt command before it wrote its file (written_check):
    melt exited 0 having written nothing, its start-up race (fendrel.melt)."""
    output = written_check(block)
    return (output is not None and done.returncode == 1 and len(done.ran) >= 2 and
            done.ran[-2].startswith("+ melt ") and done.ran[-1] == f"+ test -s {output}")


def fails_without_plugin(block, cwd, env, output, timeout=None, hidden=None):
    """What is wrong (a sentence, or None) when the block runs again where
    no plug-in is to be found (melt would go on without the effect and exit
    0): it must fail and write no picture into output, which it wrote
    before (output is relative to cwd, and removed first). hidden holds more
    of the environment that hides it (MLT's folders without the native
    filter)."""
    path = os.path.join(cwd, output)
    os.remove(path)
    nowhere = os.path.join(cwd, "nowhere")
    os.makedirs(nowhere, exist_ok=True)
    done = run(block, cwd, {**env, "FREI0R_PATH": nowhere, "HOME": nowhere,
                            "GST_REGISTRY": os.path.join(nowhere, "gstreamer-registry.bin"), **(hidden or {})}, timeout)
    if done.returncode == 0:
        return f"without the plug-in the block exits 0:\n{block}"
    if os.path.exists(path) and os.path.getsize(path) > 0:
        return f"without the plug-in the block still writes {output}"
    return None


class Scratch:
    """A test's scratch folder, and the failures the test finds there, each
    printed as it is found; plainframes is the plain kernel's tool, for the
    checks of deinterlaced files."""

    def __init__(self, work, plainframes):
        self.work, self.plainframes = work, plainframes
        self.failures = []

    @staticmethod
    def fresh(work):
        """Empties (or makes) the scratch folder work."""
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)

    def finish(self, passed):
        """Exits 1 after failures, saying how many; otherwise prints passed."""
        if self.failures:
            print(f"{len(self.failures)} failure(s)")
            sys.exit(1)
        print(passed)

    def fail(self, message):
        print(f"FAIL: {message}")
        self.failures.append(message)

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def run_block(self, block, env, timeout=None):
        """Runs the block as written in the folder (see run); its stdout, or
        None after a failure. A block that fails where it checks that melt
        wrote its file, and nowhere else (melt_wrote_nothing), is run again,
        at most melt.TRIES times in all, with a note."""
        done = melt.again(lambda: run(block, self.work, env, timeout), lambda done: melt_wrote_nothing(block, done),
                          written_check(block))
        if melt_wrote_nothing(block, done):
            self.fail(f"melt exited 0 and wrote nothing to {written_check(block)}, {melt.TRIES} times, in:\n{block}"
                      f"{done.stdout}{done.stderr}")
            return None
        if done.returncode != 0:
            self.fail(f"exit status {done.returncode} from:\n{block}{done.stdout}{done.stderr}")
            return None
        return done.stdout

    def check_written(self, block, output):
        """The block ends by checking that it wrote output (written_check)."""
        if written_check(block) != output:
            self.fail(f"the block does not end with \"test -s {output}\":\n{block}")

    def route(self, source, output, threshold):
        """The deinterlaced file output against the interlaced source (both
        in the folder), as fendrel.routes.check judges it."""
        if not os.path.isfile(self.path(output)):
            self.fail(f"{output} was not written")
            return
        os.makedirs(self.path("checks"), exist_ok=True)
        for problem in routes.check(self.path(source), self.path(output), threshold, self.plainframes,
                                    self.path("checks")):
            self.fail(f"{output}: {problem}")
