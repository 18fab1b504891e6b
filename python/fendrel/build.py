"""What a build folder gives the scripts: the paths of its programs, and the
filter's numbers as that build has them (plainframes --print-defaults prints
the C++ constants, which the top CMakeLists.txt sets), so that no script
keeps a copy of them.

    python3 -m fendrel.build BUILD_DIR|PLAINFRAMES KEY
        prints one number: default_threshold, slider_min, slider_max or
        largest_comb (for the shell scripts)
"""
import json
import os
import subprocess
import sys

from fendrel.command import fail


def program(build, *parts):
    """The path of a program of the build folder, such as
    program(build, "tools", "plainframes", "plainframes")."""
    return os.path.join(os.path.abspath(build), *parts)


def plainframes(build):
    return program(build, "tools", "plainframes", "plainframes")


def defaults(build_or_plainframes):
    """The numbers {key: int} plainframes prints with --print-defaults; the
    argument is a build folder or the plainframes program itself. A build
    without it ends the script with a plain message."""
    path = build_or_plainframes
    if os.path.isdir(path):
        path = plainframes(path)
    try:
        out = subprocess.run([path, "--print-defaults"], capture_output=True, text=True, check=True).stdout
        return {key: int(value) for key, value in json.loads(out).items()}
    except (OSError, subprocess.CalledProcessError, ValueError, AttributeError) as e:
        fail(f"cannot read the filter's numbers from {path} --print-defaults (build it first): {e}")


def main():
    if len(sys.argv) != 3 or sys.argv[1] in ("-h", "--help"):
        sys.exit(__doc__.strip().split("\n\n")[-1])
    numbers = defaults(sys.argv[1])
    if sys.argv[2] not in numbers:
        fail(f"{sys.argv[2]!r} is none of {', '.join(sorted(numbers))}")
    print(numbers[sys.argv[2]])


if __name__ == "__main__":
    main()
