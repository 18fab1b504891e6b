"""Running the FFmpeg command: into a temporary file beside the output, put
in place only once FFmpeg has written all of it, with a progress line from
-progress, and nothing left behind by an error or a signal."""
import os
import signal
import subprocess
import sys
import tempfile
import time

from fendrel_command import pipeline


class RenderError(Exception):
    pass


class Interrupted(Exception):
    def __init__(self, number):
        super().__init__(number)
        self.number = number


def _raise_interrupted(number, _frame):
    raise Interrupted(number)


def _clock(seconds):
    seconds = int(seconds + 0.5)
    return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}" if seconds >= 3600 else \
        f"{seconds // 60}:{seconds % 60:02d}"


class Progress:
    """The progress line: frames done (of how many), speed as a multiple of
    real time and the time left, rewritten in place on a terminal, and a
    line every 10% elsewhere."""

    def __init__(self, total, rate, stream):
        self.total, self.rate, self.stream = total, rate, stream
        self.tty = stream.isatty()
        self.start = time.monotonic()
        self.shown = -1

    def update(self, frames):
        elapsed = time.monotonic() - self.start
        speed = frames / self.rate / elapsed if elapsed > 0 else 0
        line = f"frame {frames}"
        if self.total:
            line += f" of {self.total} ({100 * frames // self.total}%)"
        line += f", {speed:.2f}x real time"
        if self.total and frames:
            line += f", {_clock(elapsed * (self.total - frames) / frames)} left"
        if self.tty:
            self.stream.write("\r" + line.ljust(70))
            self.stream.flush()
        elif self.total and 10 * frames // self.total > self.shown:
            self.shown = 10 * frames // self.total
            self.stream.write(line + "\n")

    def end(self):
        if self.tty:
            self.stream.write("\n")


def _temporary(output):
    """A new file beside output, with its ending (FFmpeg picks the container
    from it), hidden from a plain ls."""
    folder, name = os.path.split(os.path.abspath(output))
    stem, ending = os.path.splitext(name)
    try:
        handle, path = tempfile.mkstemp(prefix=f".{stem}.", suffix=f".partial{ending}", dir=folder)
    except OSError as error:
        raise RenderError(f"cannot write in {folder or '.'}: {error.strerror}")
    os.close(handle)
    # The mode a new file gets (mkstemp makes it 0600).
    mask = os.umask(0)
    os.umask(mask)
    os.chmod(path, 0o666 & ~mask)
    return path


def _put_in_place(path, output, force):
    if force:
        os.replace(path, output)
        return
    # A hard link never replaces a file: one made since the check stays.
    try:
        os.link(path, output)
    except FileExistsError:
        raise RenderError(f"{output} exists now (made while fendrel ran): kept; the output was not written "
                          "(--force replaces it)")
    except OSError:
        # A file system without hard links: the check before the run stands.
        if os.path.lexists(output):
            raise RenderError(f"{output} exists: kept (--force replaces it)")
        os.rename(path, output)
        return
    os.unlink(path)


def _ffmpeg_error(stderr):
    if "Could not find module" in stderr or "Could not load" in stderr:
        return pipeline.frei0r_problem(stderr)
    lines = [line.strip() for line in stderr.splitlines() if line.strip()]
    # FFmpeg's last lines repeat the first cause in general terms.
    for line in lines:
        if any(word in line for word in ("Unknown encoder", "No space left", "Could not find tag",
                                         "Error while opening encoder", "Invalid argument", "Permission denied")):
            return line
    return lines[0] if lines else "no message"


def run(plan, output, force, rate, quiet):
    """Runs the plan's command (a pipeline.Pipeline) into a temporary file and puts it in
    place as output. Raises RenderError or Interrupted; leaves no file of
    its own behind either way."""
    path = _temporary(output)
    # -y: the temporary file is there already, made empty to hold its name.
    command = plan.command[:-1] + ["-y", "-progress", "pipe:1", "-nostats", path]
    handlers = {number: signal.signal(number, _raise_interrupted)
                for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)}
    process = None
    try:
        errors = tempfile.TemporaryFile(mode="w+")
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=errors, text=True)
        progress = None if quiet else Progress(plan.frames, rate, sys.stderr)
        for line in process.stdout:
            key, _, value = line.strip().partition("=")
            if key == "frame" and progress and value.isdigit():
                progress.update(int(value))
        status = process.wait()
        if progress:
            progress.end()
        if status != 0:
            errors.seek(0)
            raise RenderError(f"ffmpeg failed (exit status {status}): {_ffmpeg_error(errors.read())}")
        if os.path.getsize(path) == 0:
            raise RenderError("ffmpeg wrote nothing")
        _put_in_place(path, output, force)
    except OSError as error:
        raise RenderError(f"{error.filename or output}: {error.strerror}")
    finally:
        for number, handler in handlers.items():
            signal.signal(number, handler)
        if process and process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if os.path.lexists(path):
            os.unlink(path)
