"""melt, MLT's command line, for the tests. Debian 12's melt (MLT 7.12) now
and then stops before its first frame, writes nothing and exits 0: a
start-up race of its own, seen about once in a few hundred runs on a busy
machine, never a partial output. run (and render) runs melt again then, and
only then, at most TRIES times in all, and says so; the shell tests run it
as python3 -m fendrel.testing.melt (run_melt of tests/common/checks.sh), and the
tests that run a page's commands do the same for a command that checks its
own output (fendrel.testing.pages)."""
import os
import subprocess
import sys

TRIES = 3


def wrote_nothing(path):
    """Whether the file is missing or empty."""
    return not os.path.isfile(path) or os.path.getsize(path) == 0


def note(output, tries):
    """What a test prints before it runs melt again, after tries runs."""
    return (f"NOTE: melt exited 0 and wrote nothing to {output} (its start-up race): running it again "
            f"({tries + 1} of {TRIES})")


def again(attempt, raced, output):
    """What attempt() gives, run again while raced says of it that melt
    exited 0 and wrote nothing to output, at most TRIES times in all, with a
    note before each run again."""
    for tries in range(1, TRIES + 1):
        done = attempt()
        if tries == TRIES or not raced(done):
            return done
        print(note(output, tries), flush=True)


def run(args, output, cwd, env=None):
    """Runs melt with args in the folder cwd, where its consumer writes
    output (relative to cwd, removed first before each run), again where it
    exited 0 having written nothing (see again): its exit status, and None
    where it wrote output or else a sentence with that status and what melt
    printed, or saying that it wrote nothing TRIES times."""
    path = os.path.join(cwd, output)

    def attempt():
        if os.path.lexists(path):
            os.remove(path)
        return subprocess.run(["melt", *args], cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True)

    done = again(attempt, lambda done: done.returncode == 0 and wrote_nothing(path), output)
    if done.returncode != 0:
        return done.returncode, f"exit status {done.returncode}:\n{done.stdout}{done.stderr}"
    if wrote_nothing(path):
        return 1, f"melt exited 0 and wrote nothing to {output}, {TRIES} times:\n{done.stdout}{done.stderr}"
    return 0, None


def render(args, output, cwd, env=None):
    """run's sentence: None where melt wrote output."""
    return run(args, output, cwd, env)[1]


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
