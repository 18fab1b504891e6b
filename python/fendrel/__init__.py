"""The project's Python: the clips every test, benchmark and picture is made
from, and what the scripts around them share.

    clip          raw BGRA frames: sizes, files, weaving, the clips themselves
                  (plain Python, so the Windows-side tests need no numpy);
                  python3 -m fendrel.clip makes a clip for the shell tests
    command       commands run with plain errors
    build         a build folder's programs and the filter's numbers as that
                  build has them (plainframes --print-defaults)
    picture       frames as numpy arrays, the panned photograph (natural
                  footage for bench/), the pictures' layout and PNG files
    deinterlacers FFmpeg's deinterlacers on a clip told its field order, the
                  order a weave shows, and which field one kept
    video         interlaced 4:2:0 H.264 made field by field, and FFmpeg's
                  conversions that keep its fields' colour apart
    userclips     the kinds of clips users bring (HD and SD, TFF and BFF,
                  DV, 10-bit ProRes, anamorphic, odd widths), each with the
                  facts a test checks; made once into a folder
    testing       what only the tests use: routes (a deinterlaced file
                  checked against its interlaced source: frames, flags,
                  sound, filtering; colour fringes measured), pages (the sh
                  blocks of a page matched to a test's table and run as
                  written) and melt (melt run again after its start-up race)

The scripts, bench/ and the tests find it by PYTHONPATH (this package's
folder, python/), which scripts/prepare.bash, bench/'s commands and the
tests' shared shell library set.
"""
