"""Every command line the README, docs/hosts.md and docs/filterhost.md show,
run as written: each ```sh block of those pages is run by bash -e in a
scratch folder laid out as the top of the source tree after a build (build/
holds links to this build's Windows sides, frei0r plug-in and command), with
the clips the pages name: interlaced.mp4 (a few frames of 1080i H.264 with
sound, field-true 4:2:0, fendrel.video) and the demo's
build/demo/interlaced.bgra. The blocks of docs/hosts.md are run on each of
the users' kinds of clip that the block takes (fendrel.userclips, made once
into the build folder's userclips/), with only the name of the input
changed, each run bounded in time (a pipeline that waits for ever fails).
Then the block's results are checked (fendrel.routes for the deinterlaced
files: frames, rate, progressive, sound, filtered, fringes, and on the
users' clips the SAR, colour tags and the matrix), and the blocks of the
frei0r hosts are run again where no plug-in is to be found: they must fail
(fendrel.pages). The melt block ends by checking that melt wrote a readable
video; where it fails there alone with nothing written (melt's start-up
race, fendrel.melt), it is run again, at most twice more, with a note; on a
40 KiB tmpfs (as root) it must fail.
The tables below name each page's blocks by a line of each, and the checks
of each: a block that its page's table does not know, or an entry that
matches no block, is a failure, so the pages and the test cannot part ways.

Lines that would change the machine are run against a staging root: sudo
is a stand-in that runs the command as the caller with DESTDIR set to it, and
apt one that unpacks "install ./PACKAGE.deb" there. scripts/release, which
rebuilds and packs the whole tree and is run by release.Reproducible, is a
stand-in that makes only its Debian package (cpack, as it does at its end).
~ is a home folder in the scratch. The plug-in is found by FREI0R_PATH, as
after an install, and the command by PATH. Without the Windows side the
filterhost blocks cannot run: they are reported and the test ends as skipped
after the others.

    readme_test.py SOURCE_DIR BUILD_DIR WORK_DIR
"""
import collections
import os
import shutil
import subprocess
import sys

from fendrel import clip, pages, routes, userclips, video

SIZE, FRAMES = (1920, 1080), 4
DEMO_SIZE, DEMO_FRAMES = (720, 576), 3
# The frames of a user's clip whose pictures are compared (all are counted).
COMPARED = 8
# A hosts-page run on a 3 s clip takes a few seconds: one still running
# after this waits for ever (as GStreamer did with a queue that filled).
HOST_TIMEOUT = 120


class Scratch(pages.Scratch):
    def __init__(self, root, build, work):
        super().__init__(work, os.path.join(build, "tools", "plainframes", "plainframes"))
        self.root, self.build = root, build
        self.clips = {}
        self.stage = os.path.join(work, "stage")
        self.home = os.path.join(work, "home")

    def lay_out(self, windows):
        shutil.rmtree(self.work, ignore_errors=True)
        for folder in ("build/demo", "stage", "home", "stand-ins", "scripts", "checks"):
            os.makedirs(self.path(folder))
        os.symlink(os.path.join(self.root, "cmake"), self.path("cmake"))
        for name in ["frei0r", "command", "cmake_install.cmake"] + (["win32", "win64"] if windows else []):
            os.symlink(os.path.join(self.build, name), self.path("build", name))
        stand_ins = {
            "stand-ins/sudo": "# sudo: the command as the caller, installing into the staging root.\n"
                              'export DESTDIR="$FENDREL_STAGE"\nexec "$@"\n',
            "stand-ins/apt": "# apt: only install ./PACKAGE.deb, unpacked into the staging root.\n"
                             'if [ $# -ne 2 ] || [ "$1" != install ] || [ ! -f "$2" ]; then\n'
                             '  echo "apt stand-in: takes install ./PACKAGE.deb, not: $*" >&2; exit 1\nfi\n'
                             'exec dpkg-deb -x "$2" "$FENDREL_STAGE"\n',
            "scripts/release": "# scripts/release: only its Debian package, made as it makes it.\n"
                               f'exec cpack -G DEB --config "{self.build}/CPackConfig.cmake" '
                               f'-B "{self.path("build")}" >/dev/null\n',
        }
        for name, body in stand_ins.items():
            with open(self.path(name), "w") as script:
                script.write("#!/bin/sh\n" + body)
            os.chmod(self.path(name), 0o755)
        video.write(self.path("interlaced.mp4"), *SIZE, FRAMES, audio=True)
        # The users' clips, under names of their own kinds.
        for name, kind in userclips.KINDS.items():
            self.clips[name] = f"{name}.{kind.container}"
            os.symlink(userclips.make(name, os.path.join(self.build, "userclips")), self.path(self.clips[name]))
        clip.write_woven(self.path("build/demo/interlaced.bgra"), clip.testsrc2(*DEMO_SIZE, 2 * DEMO_FRAMES),
                         *DEMO_SIZE)

    def environment(self):
        env = dict(os.environ)
        env.update(HOME=self.home, FENDREL_STAGE=self.stage, FREI0R_PATH=self.path("build/frei0r"),
                   GST_REGISTRY=self.path("gstreamer-registry.bin"),
                   PATH=os.pathsep.join([self.path("stand-ins"), self.path("build/command"), env["PATH"]]))
        # The checkout's own Wine prefix, which cmake/wine-run would pick from
        # the tree's place: the scratch's links would give it a new one.
        checkout = subprocess.run(f"cd '{self.root}' && pwd | cksum | cut -d ' ' -f 1", shell=True,
                                  capture_output=True, text=True, check=True).stdout.strip()
        env.setdefault("WINEPREFIX", os.path.join(os.environ.get("XDG_CACHE_HOME") or
                                                  os.path.join(os.environ["HOME"], ".cache"),
                                                  "fendrel", f"wine-{checkout}"))
        return env

    def run_block(self, block, timeout=None):
        return super().run_block(block, self.environment(), timeout)

    def same_file(self, path, reference, why):
        if not os.path.isfile(path) or open(path, "rb").read() != open(reference, "rb").read():
            self.fail(f"{os.path.relpath(path, self.work)} is not {why}")


# The checks of each block, after it has run.

def demo_clip(s, stdout, block):
    size = "x".join(map(str, DEMO_SIZE))
    subprocess.run([s.plainframes, "--threshold", "100", size, s.path("build/demo/interlaced.bgra"),
                    s.path("checks/demo-100.bgra")], check=True)
    s.same_file(s.path("build/demo/config-100.bgra"), s.path("checks/demo-100.bgra"),
                "the plain kernel's at threshold 100")
    streams = routes.probe(s.path("build/demo/config-100.mp4"))["video"]
    if not (streams and streams[0].get("nb_read_frames") == str(DEMO_FRAMES) and streams[0]["pix_fmt"] == "yuv420p"):
        s.fail(f"build/demo/config-100.mp4 is not {DEMO_FRAMES} frames of yuv420p: {streams}")


def filterhost_pipe(s, stdout, block):
    want = f"{SIZE[0]}x{SIZE[1]} at 25/1 frames a second"
    if want not in stdout:
        s.fail(f"the ffprobe lines printed {stdout!r}, not {want!r}")
    s.route("interlaced.mp4", "build/deinterlaced-filterhost.mp4", 150)


def install(s, stdout, block):
    built = os.path.join(s.build, "frei0r", "fendrel.so")
    # The package's copy is stripped: it must be the plug-in, exporting its functions.
    packaged = os.path.join(s.stage, "usr/lib/frei0r-1/fendrel.so")
    symbols = subprocess.run(["nm", "-D", "--defined-only", packaged], capture_output=True, text=True).stdout
    if "f0r_update" not in symbols:
        s.fail("the package did not install the plug-in into /usr/lib/frei0r-1 of the staging root")
    s.same_file(os.path.join(s.stage, "usr/local/lib/frei0r-1/fendrel.so"), built,
                "the built plug-in, in /usr/local/lib/frei0r-1 of the staging root")
    s.same_file(os.path.join(s.home, ".frei0r-1/lib/fendrel.so"), built, "the built plug-in, in ~/.frei0r-1/lib")
    # FFmpeg finds the user's copy by itself.
    env = dict(s.environment())
    del env["FREI0R_PATH"]
    done = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=64x48",
                           "-frames:v", "1", "-vf", "frei0r=fendrel", "-f", "null", "-"], env=env,
                          capture_output=True, text=True)
    if done.returncode != 0:
        s.fail(f"FFmpeg does not find the plug-in in ~/.frei0r-1/lib: {done.stderr}")


def command(s, stdout, block):
    """The fendrel command of the build (on PATH, as after an install)."""
    s.route("interlaced.mp4", "deinterlaced.mp4", 150)


def fails_without_plugin(s, block, output):
    problem = pages.fails_without_plugin(block, s.work, s.environment(), output, HOST_TIMEOUT)
    if problem:
        s.fail(problem)


def melt(s, block, kind, output):
    s.check_readable(block, output)


def fails_on_a_full_disk(s, block):
    """The melt block, on a disk too small for its output (a 40 KiB tmpfs as
    build/, the short interlaced.mp4 as input), must fail: melt exits 0
    there with the start of an MP4 that nothing can read."""
    small = s.path("small")
    os.makedirs(os.path.join(small, "build"))
    os.symlink(s.path("interlaced.mp4"), os.path.join(small, "interlaced.mp4"))
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=40k", "fendrel-test", os.path.join(small, "build")],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        print(f"NOTE: no full-disk case of the melt block: cannot mount a tmpfs (as root only): {mounted.stderr}")
        return
    try:
        done = pages.run(block, small, s.environment(), HOST_TIMEOUT)
        if done.returncode == 0:
            s.fail(f"the melt block exits 0 on a full disk:\n{block}")
    finally:
        subprocess.run(["umount", os.path.join(small, "build")], check=True)


def at_threshold_90(s, block):
    """The FFmpeg block with its threshold set to 90, as the page says to
    change it, on the HD clip: the parameter reaches the effect."""
    output = "build/deinterlaced-ffmpeg.mkv"
    if os.path.lexists(s.path(output)):
        os.remove(s.path(output))
    mine = block.replace("interlaced.mp4", s.clips["hd-tff"]).replace("threshold=150", "threshold=90")
    if "threshold=90" not in mine:
        s.fail(f"the FFmpeg block sets no threshold=150 to change:\n{block}")
    elif s.run_block(mine, HOST_TIMEOUT) is not None:
        s.route(s.clips["hd-tff"], output, 90, userclips.KINDS["hd-tff"], COMPARED)


# A block of docs/hosts.md: the file it writes, the kinds of users' clips it
# takes (fendrel.userclips), a check of the block beside fendrel.routes (or
# None) and one more run of it (or None).
Host = collections.namedtuple("Host", "output kinds check extra")
EVERY_KIND = list(userclips.KINDS)
# GStreamer's block: H.264 with AAC in MP4 or MOV, as the page says.
H264_AAC = [name for name, kind in userclips.KINDS.items()
            if kind.video_codec == "h264" and kind.audio_codec == "aac" and kind.container in ("mp4", "mov")]


def run_host(s, block, host):
    """The block on each kind of clip it takes, with the input's name
    changed to the clip's, each result checked; then run again without the
    plug-in (on the first kind)."""
    for name in host.kinds:
        kind = userclips.KINDS[name]
        output = s.path(host.output)
        if os.path.lexists(output):
            os.remove(output)
        mine = block.replace("interlaced.mp4", s.clips[name])
        print(f"on the {name} clip ({s.clips[name]})", flush=True)
        if s.run_block(mine, HOST_TIMEOUT) is None:
            continue
        if host.check:
            host.check(s, mine, kind, host.output)
        s.route(s.clips[name], host.output, 150, kind, COMPARED)
    fails_without_plugin(s, block.replace("interlaced.mp4", s.clips[host.kinds[0]]), host.output)
    if host.extra:
        host.extra(s, block)


# Each page, and its blocks: (a line of the block, whether it needs the
# Windows side, its checks: a function of the block run once, or a Host).
# A page's blocks are run from the top of the tree, as the pages say.
PAGES = {
    "README.md": [
        ("sudo cmake --install build", False, install),
        ("fendrel interlaced.mp4 deinterlaced.mp4", False, command),
    ],
    "docs/hosts.md": [
        ("frei0r=fendrel:$threshold|n", False, Host("build/deinterlaced-ffmpeg.mkv", EVERY_KIND, None, at_threshold_90)),
        ("melt interlaced.mp4", False, Host("build/deinterlaced-melt.mp4", EVERY_KIND, melt, fails_on_a_full_disk)),
        ("gst-launch-1.0", False, Host("build/deinterlaced-gstreamer.mp4", H264_AAC, None, None)),
    ],
    "docs/filterhost.md": [
        ("build/demo/interlaced.bgra build/demo/config-100.bgra", True, demo_clip),
        ('build/win32/plugin/fendrel.vdf "$size" - -', True, filterhost_pipe),
    ],
}


def main():
    root, build, work = (os.path.abspath(a) for a in sys.argv[1:4])
    windows = os.path.isfile(os.path.join(build, "win32", "tools", "filterhost", "filterhost.exe"))
    s = Scratch(root, build, work)
    blocks, matched = [], []
    for page, table in PAGES.items():
        page_blocks = pages.sh_blocks(open(os.path.join(root, page)).read())
        page_matched, problems = pages.match(page_blocks, table, page)
        for problem in problems:
            s.fail(problem)
        blocks += page_blocks
        matched += page_matched
    s.lay_out(windows)
    skipped = 0
    for block, entry in zip(blocks, matched):
        if entry is None:
            continue
        if entry[1] and not windows:
            print(f"not run, without the Windows side:\n{block}")
            skipped += 1
            continue
        print(f"running:\n{block}", flush=True)
        if isinstance(entry[2], Host):
            run_host(s, block, entry[2])
            continue
        stdout = s.run_block(block)
        if stdout is not None:
            entry[2](s, stdout, block)
    if s.failures:
        print(f"{len(s.failures)} failure(s)")
        sys.exit(1)
    if skipped:
        print(f"SKIPPED: {skipped} block(s) need the Windows side")
        sys.exit(77)
    print(f"all {len(blocks)} blocks of {', '.join(PAGES)} ran and checked")


if __name__ == "__main__":
    main()
