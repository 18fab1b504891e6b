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

from fendrel.testing import melt, routes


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


# The end of a block whose last line checks that melt wrote a readable
# video: ffprobe reads at least one video packet of the file. A file that is
# only not empty may be the start of a video cut short by a full disk.
READABLE = "-of csv=p=0 {} | grep -qx '[1-9][0-9]*'"


def written_check(block):
    """The file that the block's last command checks melt wrote (test -s
    FILE, or ffprobe's count of its video packets, READABLE), or None."""
    found = re.search(r"(?:\btest -s (\S+)|\bffprobe\b[^|]* -of csv=p=0 (\S+) \| grep -qx '\[1-9\]\[0-9\]\*')\s*\Z",
                      block)
    return found and (found.group(1) or found.group(2))


def melt_wrote_nothing(block, done, cwd):
    """Whether the block, run in cwd (see run), failed at its last line alone,
    a check that the melt command before it wrote its file (written_check),
    and that file is missing or empty: melt exited 0 having written nothing,
    its start-up race (fendrel.testing.melt)."""
    output = written_check(block)
    if output is None or done.returncode == 0:
        return False
    renders = [i for i, line in enumerate(done.ran) if line.startswith("+ melt ") and
               not line.startswith("+ melt -query")]
    if not renders or renders[-1] == len(done.ran) - 1:
        return False
    # Only the check's own commands ran after melt.
    checks = [line.split()[1] for line in done.ran[renders[-1] + 1:]]
    return all(word in ("test", "ffprobe", "grep") for word in checks) and melt.wrote_nothing(os.path.join(cwd, output))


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

    def rendered(self, name, problem, size, frames):
        """The frames of the render name.mkv (of size WIDTH, HEIGHT), or None
        after a failure reported: melt's problem (None when it wrote the file)
        or another count of frames than frames."""
        if problem:
            self.fail(f"{name}: melt: {problem}")
            return None
        shown = routes.decode(self.path(name + ".mkv"), self.path(name + ".bgra"), *size, field_true=False)
        if len(shown) != frames:
            self.fail(f"{name}: {len(shown)} frames, not {frames}")
            return None
        return shown

    def same(self, case, shown, expected):
        """Fails where the frames shown (arrays of BGRA frames; None after a
        failure already reported) are not plainframes' expected ones."""
        if shown is None:
            return
        for index, (got, want) in enumerate(zip(shown, expected)):
            differ = int((got != want).any(axis=-1).sum())
            if differ:
                self.fail(f"{case}: frame {index} differs from plainframes at {differ} pixels")
                return
        print(f"{case}: plainframes' bytes")

    def run_block(self, block, env, timeout=None):
        """Runs the block as written in the folder (see run); its stdout, or
        None after a failure. A block that fails where it checks that melt
        wrote its file, and nowhere else (melt_wrote_nothing), or that the
        timeout ended while melt ran, is run again, at most melt.TRIES times
        in all, with a note."""
        def raced(done):
            # Ended by the time limit while melt ran: melt's hang, not the
            # block's (another host that hangs is the block's fault).
            if done.returncode == -signal.SIGKILL and done.ran and done.ran[-1].startswith("+ melt "):
                return f"melt had not ended after {timeout} s (its hang) and was ended"
            return melt_wrote_nothing(block, done, self.work)

        done = melt.again(lambda: run(block, self.work, env, timeout), raced, written_check(block))
        if melt_wrote_nothing(block, done, self.work):
            self.fail(f"melt exited 0 and wrote nothing to {written_check(block)}, {melt.TRIES} times, in:\n{block}"
                      f"{done.stdout}{done.stderr}")
            return None
        if done.returncode != 0:
            self.fail(f"exit status {done.returncode} from:\n{block}{done.stdout}{done.stderr}")
            return None
        return done.stdout

    def check_readable(self, block, output):
        """The block ends by checking that it wrote output as a readable
        video (READABLE), not only a file that is not empty."""
        if written_check(block) != output or not block.rstrip().endswith(READABLE.format(output)):
            self.fail(f"the block does not end with ffprobe's count of the video packets of {output} "
                      f"(\"{READABLE.format(output)}\"):\n{block}")

    def route(self, source, output, threshold, kind=None, frames=None):
        """The deinterlaced file output against the interlaced source (both
        in the folder), as fendrel.testing.routes.check judges it (with the
        source's kind of fendrel.userclips, if given, and its pictures
        compared over the first frames, if given)."""
        name = f"{output} of {source}" if kind else output
        if not os.path.isfile(self.path(output)):
            self.fail(f"{name} was not written")
            return
        os.makedirs(self.path("checks"), exist_ok=True)
        for problem in routes.check(self.path(source), self.path(output), threshold, self.plainframes,
                                    self.path("checks"), kind, frames):
            self.fail(f"{name}: {problem}")
