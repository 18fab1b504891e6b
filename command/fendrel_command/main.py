"""fendrel's steps in order: the arguments, the input's probe, the FFmpeg
command, the run; every failure one line on stderr and exit status 1."""
import os
import shlex
import signal
import sys

from fendrel_command import options, pipeline, probe, render, settings


def say(text):
    sys.stderr.write(f"fendrel: {text}\n")


def frei0r_env():
    """The environment FFmpeg runs in: FREI0R_PATH with the folder this
    fendrel was installed with fendrel.so into after the user's own."""
    env = dict(os.environ)
    folders = [f for f in env.get("FREI0R_PATH", "").split(":") if f]
    if settings.FREI0R_DIR and settings.FREI0R_DIR not in folders:
        folders.append(settings.FREI0R_DIR)
    env["FREI0R_PATH"] = ":".join(folders)
    return env


def check_files(args):
    """The refusals that come before any work: no input, the same file
    twice, an existing output without --force."""
    if not os.path.isfile(args.input):
        raise pipeline.PipelineError(f"{args.input}: " + ("not a file" if os.path.exists(args.input)
                                                          else "no such file"))
    if os.path.lexists(args.output):
        if os.path.exists(args.output) and os.path.samefile(args.input, args.output):
            raise pipeline.PipelineError(f"{args.output} is the input itself: write to another file")
        if os.path.isdir(args.output):
            raise pipeline.PipelineError(f"{args.output} is a folder: name a file")
        if not args.force and not args.print_command:
            raise pipeline.PipelineError(f"{args.output} exists: kept (--force replaces it)")
    folder = os.path.dirname(os.path.abspath(args.output))
    if not os.path.isdir(folder):
        raise pipeline.PipelineError(f"{folder}: no such folder")


def main(argv):
    try:
        return run(argv)
    except KeyboardInterrupt:
        # Ctrl-C before the render (while probing): nothing was written yet.
        say("stopped by signal 2: nothing written")
        return 128 + signal.SIGINT


def run(argv):
    args = options.parser().parse_args(argv)
    if args.keep and args.rate == "field":
        say("--keep is for --rate frame: at --rate field each frame keeps its own field")
        return 1
    try:
        check_files(args)
        clip = probe.probe(args.input)
        env = frei0r_env()
        plan = pipeline.build(clip, args, args.output, env)
    except probe.ProbeError as error:
        say(f"cannot read {args.input}: {error}")
        return 1
    except pipeline.PipelineError as error:
        say(str(error))
        return 1
    if args.print_command:
        print(f"FREI0R_PATH={shlex.quote(env['FREI0R_PATH'])} {shlex.join(plan.command)}")
        return 0
    if not args.quiet:
        for note in plan.notes:
            say(note)
    rate = clip.rate * (2 if args.rate == "field" else 1)
    # FFmpeg looks for frei0r effects in FREI0R_PATH: run with the one made above.
    os.environ["FREI0R_PATH"] = env["FREI0R_PATH"]
    try:
        render.run(plan, args.output, args.force, float(rate), args.quiet)
    except render.RenderError as error:
        say(f"{error}; {args.output} not written" if "not written" not in str(error) else str(error))
        return 1
    except render.Interrupted as stop:
        say(f"stopped by signal {stop.number}: {args.output} not written")
        return 128 + stop.number
    return 0
