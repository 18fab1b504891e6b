// plainframes: the plain form of the kernel over raw 32-bit BGRA frames (what
// ffmpeg -f rawvideo -pix_fmt bgra writes), natively. It is the reference the
// plug-ins' outputs are checked against in their hosts.
//
//   plainframes [options] WIDTHxHEIGHT INPUT.bgra OUTPUT.bgra
//
// Raw frames are stored top-down. By default the kernel sees them as
// VirtualDub hands a filter its frames: row 0 at the bottom of the picture
// (the last row's address and a negative stride). A frame the kernel leaves
// alone (fewer than two rows) goes to the output unchanged.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "kernel/kernel.h"
#include "kernel/threshold.h"
#include "tools/cli/frames.h"
#include "tools/cli/messages.h"
#include "tools/cli/values.h"

static const char kUsage[] =
    "usage: plainframes [options] WIDTHxHEIGHT INPUT.bgra OUTPUT.bgra\n"
    "  --threshold N        comb measures at or below N pass through (default 150)\n"
    "  --show-unprocessed   paint the pixels the threshold protects in blue\n"
    "  --rows ORDER         bottom-up (default: as VirtualDub hands frames over)\n"
    "                       or top-down (row 0 at the top of the picture)\n";

int main(int argc, char** argv) {
    SetToolName("plainframes");
    int32_t threshold = kDefaultThreshold;
    int32_t showUnprocessed = 0;
    bool bottomUp = true;
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        if (strcmp(argv[i], "--threshold") == 0 && i + 1 < argc) {
            if (!ParseInt32(argv[++i], &threshold))
                return Fail("--threshold is not a signed 32-bit integer: %s", argv[i]);
        } else if (strcmp(argv[i], "--show-unprocessed") == 0) {
            showUnprocessed = 1;
        } else if (strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            ++i;
            if (strcmp(argv[i], "bottom-up") != 0 && strcmp(argv[i], "top-down") != 0)
                return Fail("--rows is bottom-up or top-down, not %s", argv[i]);
            bottomUp = strcmp(argv[i], "bottom-up") == 0;
        } else {
            fputs(kUsage, stderr);
            return 2;
        }
    }
    if (argc - i != 3) {
        fputs(kUsage, stderr);
        return 2;
    }
    // A frame of one row is taken too: it goes through unchanged.
    int32_t width = 0, height = 0;
    char error[256];
    if (!ParseFrameSize(argv[i], 1, &width, &height, error, sizeof error) ||
        !CheckFrameSize(width, height, 0, error, sizeof error))
        return Fail("%s", error);
    FrameLayout layout;
    SetFrameLayout(&layout, width, height, 0, bottomUp, false);

    FILE* in = fopen(argv[i + 1], "rb");
    if (!in)
        return Fail("cannot open the input %s", argv[i + 1]);
    FILE* out = fopen(argv[i + 2], "wb");
    if (!out) {
        fclose(in);
        return Fail("cannot create the output %s", argv[i + 2]);
    }
    std::vector<uint32_t> src(layout.bufferBytes / 4), dst(layout.bufferBytes / 4);
    const ptrdiff_t row0 = layout.filterRow0 / 4;  // in pixels: the rows are not padded
    long frames = 0;
    int status = 0;
    for (;;) {
        const size_t got = fread(src.data(), 1, layout.bufferBytes, in);
        if (got == 0)
            break;
        if (got != layout.bufferBytes) {
            status = Fail("the input is not a whole number of frames of this size: %s", argv[i + 1]);
            break;
        }
        dst = src;
        DeinterlaceFrame(src.data() + row0, dst.data() + row0, width, height, layout.modulo, threshold,
                         showUnprocessed, RowPairPlain);
        if (fwrite(dst.data(), 1, layout.bufferBytes, out) != layout.bufferBytes) {
            status = Fail("cannot write the output %s", argv[i + 2]);
            break;
        }
        ++frames;
    }
    if (status == 0 && ferror(in))
        status = Fail("cannot read the input %s", argv[i + 1]);
    fclose(in);
    const bool flushed = fflush(out) == 0 && !ferror(out);
    if ((fclose(out) != 0 || !flushed) && status == 0)
        status = Fail("cannot write the output %s", argv[i + 2]);
    if (status == 0 && frames == 0)
        status = Fail("the input holds no frame: %s", argv[i + 1]);
    return status;
}
