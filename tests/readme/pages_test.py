"""The users' pages against the tree and the build: every relative link of
README.md, CONTRIBUTING.md and docs/*.md names a file that is there, and a
heading of it where it names one (as GitHub makes a heading's anchor); and
the phrases that give users the filter's numbers and its version say those
of the build (plainframes --print-defaults, version.txt), so that a change
of them in the top CMakeLists.txt fails here until the pages follow.

    pages_test.py SOURCE_DIR BUILD_DIR
"""
import glob
import os
import re
import sys

from fendrel import build

# (page, phrase): {default}, {min}, {max}, {largest} and {version} are the
# build's; {value} is the default as the editors' 0 to 1 slider has it. The
# page's runs of white space count as one space.
PHRASES = [
    ("README.md", "# fendrel — Deinterlace 'Fendrel' version {version}"),
    ("README.md", "The threshold is {default} by default; the dialog sets it from {min} to {max}"),
    ("README.md", "fendrel.vdf at threshold {default}."),
    ("README.md", "build/frei0r-plugin-fendrel_{version}_amd64.deb"),
    ("README.md", "\"Deinterlace 'Fendrel' version {version}\""),
    ("README.md", "The slider sets the threshold from {min} to {max}"),
    ("README.md", "\"Deinterlace 'Fendrel' version {version} ( threshold - {default} )\""),
    ("README.md", "{largest} or more leaves them all as they were"),
    ("README.md", "VirtualDub.video.filters.instance[0].Config({default});"),
    ("README.md", "`--threshold N`: as the dialog's slider (default {default};"),
    ("docs/hosts.md", "the dialog's {min} to {max} (threshold = value × {max}, rounded): the default {value} is {default}."),
    ("docs/editors.md", "**Threshold** ({min} to {max}, default {default}; keyframes"),
    ("docs/editors.md", "**Threshold** ({min} to {max}, default {default}, with a keyframe button)"),
    ("docs/filterhost.md", "(`Deinterlace 'Fendrel' version {version} ( threshold - "),
]

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")


def anchor(heading):
    """The anchor GitHub gives a heading: lower case, without marks other
    than - and _, spaces as -."""
    text = re.sub(r"[`*]", "", heading.strip().lower())
    return re.sub(r"[^\w\- ]", "", text).replace(" ", "-")


def prose(text):
    """The page without its code: fenced blocks and inline code."""
    text = re.sub(r"^```.*?^```$", "", text, flags=re.M | re.S)
    return re.sub(r"`[^`\n]*`", "", text)


def anchors(path):
    text = re.sub(r"^```.*?^```$", "", open(path).read(), flags=re.M | re.S)
    return {anchor(h) for h in re.findall(r"^#+ (.*)$", text, flags=re.M)}


def links(root, page):
    """A sentence for each link of the page that leads nowhere."""
    problems = []
    path = os.path.join(root, page)
    for target in LINK.findall(prose(open(path).read())):
        if re.match(r"[a-z]+:", target):
            continue
        name, _, part = target.partition("#")
        linked = os.path.normpath(os.path.join(os.path.dirname(path), name)) if name else path
        if not os.path.exists(linked):
            problems.append(f"{page}: the link {target} names no file")
        elif part and part not in anchors(linked):
            problems.append(f"{page}: the link {target}: {os.path.relpath(linked, root)} has no heading #{part}")
    return problems


def phrases(root, numbers):
    problems = []
    for page, phrase in PHRASES:
        said = phrase.format(**numbers)
        text = " ".join(open(os.path.join(root, page)).read().split())
        if said not in text:
            problems.append(f"{page} does not say \"{said}\" (the build's numbers)")
    return problems


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[-1])
    root, build_dir = (os.path.abspath(a) for a in sys.argv[1:])
    got = build.defaults(build_dir)
    with open(os.path.join(build_dir, "version.txt")) as file:
        version = file.read().strip()
    numbers = {"default": got["default_threshold"], "min": got["slider_min"], "max": got["slider_max"],
               "largest": got["largest_comb"], "version": version,
               "value": f"{got['default_threshold'] / got['slider_max']:g}"}
    pages = ["README.md", "CONTRIBUTING.md"] + sorted(os.path.relpath(p, root)
                                                      for p in glob.glob(os.path.join(root, "docs", "*.md")))
    problems = [p for page in pages for p in links(root, page)] + phrases(root, numbers)
    for problem in problems:
        print(f"FAIL: {problem}")
    if problems:
        sys.exit(1)
    print(f"the links of {len(pages)} pages lead somewhere, and {len(PHRASES)} phrases give the build's numbers")


if __name__ == "__main__":
    main()
