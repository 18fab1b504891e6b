"""melt, MLT's command line, for the tests. Debian 12's melt (MLT 7.12) now
and then stops before its first frame, writes nothing and exits 0: a
start-up race of its own, seen about once in a few hundred runs on a busy
machine, never a partial output. Rarer still, it hangs, asleep, and never
ends (seen once, on a render of four frames). run (and render) runs melt
again then, and only then (a run that has not ended after HANG_SECONDS is
ended), at most TRIES times in all, and says so; the shell tests run it
as python3 -m fendrel.testing.melt (run_melt of tests/common/checks.sh), and the
tests that run a page's commands do the same for a command that checks its
own output (fendrel.testing.pages)."""
import os
import signal
import subprocess
import sys

TRIES = 3
# Far longer than any of the tests' renders takes on a busy machine.
HANG_SECONDS = 120


def wrote_nothing(path):
    """Whether the file is missing or empty."""
    return not os.path.isfile(path) or os.path.getsize(path) == 0


def note(output, tries, why=None):
    """What a test prints before it runs melt again, after tries runs: why
    it runs again, by default its start-up race."""
    why = why or f"melt exited 0 and wrote nothing to {output} (its start-up race)"
    return f"NOTE: {why}: running it again ({tries + 1} of {TRIES})"


def again(attempt, raced, output):
    """What attempt() gives, run again while raced says of it that melt
    exited 0 and wrote nothing to output (true), or another reason to run it
    again (a sentence), at most TRIES times in all, with a note before each
    run again."""
    for tries in range(1, TRIES + 1):
        done = attempt()
        why = raced(done)
        if tries == TRIES or not why:
            return done
        print(note(output, tries, why if isinstance(why, str) else None), flush=True)


def run(args, output, cwd, env=None, launcher=()):
    """Runs melt with args in the folder cwd, where its consumer writes
    output (relative to cwd, removed first before each run), again where it
    exited 0 having written nothing or hung (see again): its exit status, and
    None where it wrote output or else a sentence with that status and what
    melt printed, or saying that it wrote nothing TRIES times. launcher goes
    before melt (xvfb-run -a for Kdenlive's projects, which need a display;
    an Xvfb that another test took first is tried again too)."""
    path = os.path.join(cwd, output)

    def attempt():
        if os.path.lexists(path):
            os.remove(path)
        # In a session of its own, so that a hung melt is ended with
        # whatever its launcher started.
        with subprocess.Popen([*launcher, "melt", *args], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              start_new_session=True) as melt:
            try:
                stdout, stderr = melt.communicate(timeout=HANG_SECONDS)
            except subprocess.TimeoutExpired:
                os.killpg(melt.pid, signal.SIGKILL)
                melt.communicate()
                return subprocess.CompletedProcess(melt.args, None, "", f"melt had not ended after {HANG_SECONDS} s\n")
        return subprocess.CompletedProcess(melt.args, melt.returncode, stdout, stderr)

    def raced(done):
        if done.returncode is None:
            return f"melt had not ended after {HANG_SECONDS} s (its hang) and was ended"
        if done.returncode != 0 and "Xvfb failed to start" in done.stderr:
            return "xvfb-run found no free display (another test took it)"
        return done.returncode == 0 and wrote_nothing(path)

    done = again(attempt, raced, output)
    if done.returncode is None:
        return 1, f"melt had not ended after {HANG_SECONDS} s, {TRIES} times"
    if done.returncode != 0:
        return done.returncode, f"exit status {done.returncode}:\n{done.stdout}{done.stderr}"
    if wrote_nothing(path):
        return 1, f"melt exited 0 and wrote nothing to {output}, {TRIES} times:\n{done.stdout}{done.stderr}"
    return 0, None


def render(args, output, cwd, env=None, launcher=()):
    """run's sentence: None where melt wrote output."""
    return run(args, output, cwd, env, launcher)[1]


def main():
    """python3 -m fendrel.testing.melt OUTPUT ARGS...: melt ARGS... in this folder as
    run runs it, for the shell tests (tests/common/checks.sh); the notes on
    stdout, the sentence on stderr, and run's status."""
    if len(sys.argv) < 2:
        sys.exit("usage: python3 -m fendrel.testing.melt OUTPUT ARGS...")
    status, problem = run(sys.argv[2:], sys.argv[1], os.getcwd())
    if problem:
        sys.stderr.write(problem)
    sys.exit(status)


if __name__ == "__main__":
    main()
