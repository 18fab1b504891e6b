"""Writes fendrel's man page (roff) from its command line, so that the page
and --help say the same: python3 manpage.py FOLDER OUT, where FOLDER holds
fendrel_command (with its settings.py)."""
import argparse
import re
import sys

sys.path.insert(0, sys.argv[1])
from fendrel_command import options, settings  # noqa: E402


def roff(text):
    text = text.replace("\\", "\\\\").replace("-", "\\-")
    return "\n".join(("\\&" + line) if line[:1] in ".'" else line for line in text.splitlines())


def paragraphs(text):
    return "\n.PP\n".join(roff(" ".join(block.split())) for block in text.split("\n\n"))


def page():
    p = options.parser()
    out = [f'.TH FENDREL 1 "" "fendrel {settings.VERSION}" "User Commands"',
           ".SH NAME", "fendrel \\- deinterlace a video file with FFmpeg and the fendrel filter",
           ".SH SYNOPSIS", ".B fendrel", "[\\fIOPTIONS\\fR] \\fIIN\\fR \\fIOUT\\fR",
           ".SH DESCRIPTION", paragraphs(options.DESCRIPTION), ".SH OPTIONS"]
    for action in p._actions:
        if not action.option_strings:
            continue
        name = ", ".join(action.option_strings)
        if action.choices:
            name += " " + "|".join(action.choices)
        elif action.nargs != 0:
            name += " " + (action.metavar or action.dest.upper())
        text = action.help % {"prog": "fendrel"} if action.help else ""
        out += [".TP", f"\\fB{roff(name)}\\fR", roff(text)]
    # The epilog's headed parts become sections of their own.
    for part in options.EPILOG.split("\n\n"):
        head, _, body = part.partition("\n")
        out += [f".SH {roff(head.rstrip(':').upper())}", paragraphs(re.sub(r"\n\s+", " ", body.strip()))]
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    with open(sys.argv[2], "w") as f:
        f.write(page())
