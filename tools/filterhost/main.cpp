// filterhost: runs a filter library over raw 32-bit BGRA frames (what
// ffmpeg -f rawvideo -pix_fmt bgra writes) and writes the result the same way,
// loading and driving the library the way the host does.
//
//   filterhost [options] FILTER.vdf WIDTHxHEIGHT INPUT.bgra|- OUTPUT.bgra|-
//
// "-" as the input or the output is standard input or output; with frames on
// standard output, everything else filterhost shows goes to standard error.
//
// Frames are streamed one at a time (frame_loop.h), from the input
// (input.h) to the output, which is put in place only once every frame is in
// it (tools/cli/output.h); a run that ends early ends plainly (guards.h).
#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include "tools/cli/arguments.h"
#include "tools/cli/frames.h"
#include "tools/cli/messages.h"
#include "tools/cli/output.h"
#include "tools/cli/timing.h"
#include "tools/cli/values.h"
#include "tools/filterhost/bench.h"
#include "tools/filterhost/filter.h"
#include "tools/filterhost/frame_loop.h"
#include "tools/filterhost/guards.h"
#include "tools/filterhost/input.h"
#include "tools/filterhost/options.h"
#include "tools/filterhost/run.h"

// The frame size and where the rows lie; refused before anything is opened.
static int LayOutFrames(const Options& options, Run* run) {
    char error[256];
    int32_t width, height;
    if (!ParseSize(options.size, &width, &height, error, sizeof error) ||
        !CheckFrameSize(width, height, static_cast<uint64_t>(options.modulo), error, sizeof error))
        return Fail("%s", error);
    SetFrameLayout(&run->layout, width, height, static_cast<size_t>(options.modulo), options.filterBottomUp,
                   options.bufferBottomUp);
    run->frameBytes = run->layout.rowBytes * static_cast<size_t>(height);
    return 0;
}

static int PrintReport(const Options& options, const Run& run, double elapsed) {
    fprintf(options.report, "frames:      %lld of %s in %.3f s, %.1f frames per second\n",
            static_cast<long long>(run.frames), options.size, elapsed,
            elapsed > 0 ? static_cast<double>(run.frames) / elapsed : 0.0);
    return options.bench ? PrintBench(options, run) : 0;
}

// The steps of a run; the first that fails ends it with its message.
static int RunFrames(const Options& options, Run* run) {
    int result = LayOutFrames(options, run);
    const double start = ClockSeconds();
    if (result == 0)
        result = OpenInput(options.inputPath, options.size, run->frameBytes, options.rawInput, &run->input);
    if (result == 0)
        result = LoadFilter(options, &run->host, &run->instance);
    if (result == 0)
        result = PrepareFrames(options, run);
    if (result == 0)
        result = OpenOutput(options.outputPath, run->input.file, run->input.name, NoteOutput, &run->output);
    if (result == 0)
        ShowInput(run->input, options.size, options.report);
    if (result == 0)
        result = ProcessFrames(options, run);
    if (result == 0)
        result = FinishOutput(&run->output, run->frames, run->frameBytes);
    if (result == 0)
        result = PrintReport(options, *run, ClockSeconds() - start);
    return result;
}

// Closes everything; a partial output not put in place goes with its handle.
static void ReleaseRun(Run* run) {
    CloseInput(&run->input);
    CloseOutput(&run->output);
    FreeFrames(run);
    UnloadFilter(&run->host, &run->instance);
}

int main(int argc, char** argv) {
    KeepSystemDialogsAway();
    Options options;
    const int read = ReadOptions(argc, argv, &options);
    if (read != kArgumentsRead)
        return read;
    static Run run;  // large records; zeroed as a static
    GuardTheRun();
    const int result = RunFrames(options, &run);
    ReleaseRun(&run);
    return result;
}
