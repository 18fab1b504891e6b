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

#include <string>
#include <vector>

#include "controls/controls.h"
#include "kernel/kernel.h"
#include "kernel/rule.h"
#include "tools/cli/arguments.h"
#include "tools/cli/files.h"
#include "tools/cli/frames.h"
#include "tools/cli/messages.h"
#include "tools/cli/values.h"

static const char* const kRowOrders[] = {"bottom-up", "top-down", nullptr};

struct Options {
    int32_t threshold;
    bool showUnprocessed;
    bool opaqueMarkers;
    int rows;  // an index of kRowOrders
    const char* size;
    const char* inputPath;
    const char* outputPath;
};

// The threshold's numbers as the C++ code has them, for the scripts that
// would otherwise read them out of the headers.
static void PrintDefaults() {
    printf("{\"default_threshold\": %d, \"slider_max\": %d, \"largest_comb\": %d}\n", kDefaultThreshold,
           kThresholdSliderMax, kLargestComb);
}

static int ReadOptions(int argc, char** argv, Options* options) {
    *options = Options{kDefaultThreshold, false, false, 0, nullptr, nullptr, nullptr};
    const std::string thresholdHelp =
        "comb measures at or below N pass through (default " + std::to_string(kDefaultThreshold) + ")";
    const OptionSpec table[] = {
        Int32Option("--threshold", "N", &options->threshold, thresholdHelp.c_str()),
        FlagOption("--show-unprocessed", &options->showUnprocessed,
                   "paint the pixels the threshold protects in blue"),
        FlagOption("--opaque-markers", &options->opaqueMarkers,
                   "with --show-unprocessed, give the blue pixels an opaque fourth\n"
                   "byte (FF), as the frei0r plug-in does"),
        ChoiceOption("--rows", "ORDER", kRowOrders, &options->rows,
                     "bottom-up (default: as VirtualDub hands frames over)\n"
                     "or top-down (row 0 at the top of the picture)"),
        ActionOption("--print-defaults", PrintDefaults,
                     "print the default threshold, the sliders' largest value and the\n"
                     "largest comb measure as one JSON line"),
    };
    const ProgramSpec program = {"plainframes", "WIDTHxHEIGHT INPUT.bgra OUTPUT.bgra", 3, 3, table,
                                 sizeof table / sizeof table[0], nullptr, nullptr, 2};
    ParsedArguments arguments;
    const int read = ReadArguments(program, argc, argv, &arguments);
    if (read == kArgumentsRead) {
        options->size = arguments.positional[0];
        options->inputPath = arguments.positional[1];
        options->outputPath = arguments.positional[2];
    }
    return read;
}

// Every frame of in through the plain kernel to out, counted in frames; the
// exit status.
static int FilterFrames(const Options& options, const FrameLayout& layout, FILE* in, FILE* out, long* frames) {
    std::vector<uint32_t> src(layout.bufferBytes / 4), dst(layout.bufferBytes / 4);
    const ptrdiff_t row0 = layout.filterRow0 / 4;  // in pixels: the rows are not padded
    for (;;) {
        const size_t got = fread(src.data(), 1, layout.bufferBytes, in);
        if (got == 0)
            break;
        if (got != layout.bufferBytes)
            return Fail("the input is not a whole number of frames of this size: %s", options.inputPath);
        dst = src;
        DeinterlaceFrame(src.data() + row0, dst.data() + row0, layout.width, layout.height, layout.modulo,
                         options.threshold, options.showUnprocessed ? 1 : 0, RowPairPlain);
        if (options.showUnprocessed && options.opaqueMarkers)
            MakeMarkersOpaque(src.data() + row0, dst.data() + row0, layout.width, layout.height, layout.modulo,
                              options.threshold, 0, RowPairCount(layout.height));
        if (fwrite(dst.data(), 1, layout.bufferBytes, out) != layout.bufferBytes)
            return Fail("cannot write the output %s", options.outputPath);
        ++*frames;
    }
    if (ferror(in))
        return Fail("cannot read the input %s", options.inputPath);
    return 0;
}

int main(int argc, char** argv) {
    Options options;
    const int read = ReadOptions(argc, argv, &options);
    if (read != kArgumentsRead)
        return read;
    // A frame of one row is taken too: it goes through unchanged.
    int32_t width = 0, height = 0;
    char error[256];
    if (!ParseFrameSize(options.size, 1, &width, &height, error, sizeof error) ||
        !CheckFrameSize(width, height, 0, error, sizeof error))
        return Fail("%s", error);
    FrameLayout layout;
    SetFrameLayout(&layout, width, height, 0, options.rows == 0, false);

    FILE* in = OpenFile(options.inputPath, "rb");
    if (!in)
        return Fail("cannot open the input %s", options.inputPath);
    FILE* out = OpenFile(options.outputPath, "wb");
    if (!out) {
        fclose(in);
        return Fail("cannot create the output %s", options.outputPath);
    }
    long frames = 0;
    int status = FilterFrames(options, layout, in, out, &frames);
    fclose(in);
    const bool flushed = fflush(out) == 0 && !ferror(out);
    if ((fclose(out) != 0 || !flushed) && status == 0)
        status = Fail("cannot write the output %s", options.outputPath);
    if (status == 0 && frames == 0)
        status = Fail("the input holds no frame: %s", options.inputPath);
    return status;
}
