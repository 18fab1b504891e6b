"""Commands run for the scripts, each failure a plain one-line cause."""
import os
import re
import shlex
import subprocess
import sys
import tempfile


def fail(message):
    """Ends the script with "PROGRAM: message" and exit status 1."""
    sys.exit(f"{os.path.basename(sys.argv[0])}: {message}")


def _start(command, **options):
    try:
        return subprocess.Popen(command, **options)
    except OSError as error:
        fail(f"cannot run {command[0]}: {error.strerror}")


def _text(data):
    """Bytes read as text, with universal newlines as text=True reads them."""
    return data.decode(errors="replace").replace("\r\n", "\n").replace("\r", "\n")


def run(command, drop=None, binary=False):
    """Runs command and gives its stdout and stderr as text (stdout as bytes
    if binary). If it fails, the script ends with the command and what it
    printed; stderr lines that match drop (a regular expression, such as a
    tool's progress lines) are left out of that message and of the stderr
    given back."""
    with _start(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE) as process:
        stdout, stderr = process.communicate()
    stderr = _text(stderr)
    if not binary:
        stdout = _text(stdout)
    if drop is not None:
        stderr = "".join(line for line in stderr.splitlines(keepends=True) if not re.match(drop, line))
    if process.returncode != 0:
        fail(f"{shlex.join(command)} failed (exit status {process.returncode}):\n"
             f"{'' if binary else stdout}{stderr}")
    return stdout, stderr


def read_blocks(command, size):
    """Runs command and yields its stdout in blocks of size bytes, so that a
    long output need not be held whole. A failure, or an output that ends
    inside a block, ends the script with a plain message."""
    with tempfile.TemporaryFile() as errors:
        with _start(command, stdout=subprocess.PIPE, stderr=errors) as process:
            while block := process.stdout.read(size):
                if len(block) < size:
                    process.kill()
                    fail(f"{shlex.join(command)} wrote {len(block)} bytes after its last whole block of {size}")
                yield block
        if process.returncode != 0:
            errors.seek(0)
            fail(f"{shlex.join(command)} failed (exit status {process.returncode}):\n"
                 + errors.read().decode(errors="replace"))
