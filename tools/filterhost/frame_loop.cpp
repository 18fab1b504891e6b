// filterhost's frames.
#include "tools/filterhost/frame_loop.h"

#include <stdio.h>
#include <stdlib.h>

#include "tools/cli/messages.h"
#include "tools/filterhost/bench.h"

int PrepareFrames(const Options& options, Run* run) {
    const FrameLayout& layout = run->layout;
    const bool packedInPlace = layout.stride == layout.rowBytes && !options.bufferBottomUp;
    if (!packedInPlace)
        run->packed = static_cast<unsigned char*>(malloc(run->frameBytes));
    run->src = static_cast<unsigned char*>(calloc(1, layout.bufferBytes));
    run->dst = static_cast<unsigned char*>(calloc(1, layout.bufferBytes));
    if ((!packedInPlace && !run->packed) || !run->src || !run->dst) {
        char error[128];
        NoMemoryMessage(layout.width, layout.height, error, sizeof error);
        return Fail("%s", error);
    }
    HostInstance* instance = &run->instance;
    SetBitmap(&instance->src, reinterpret_cast<uint32_t*>(run->src + layout.filterRow0), layout.width,
              layout.height, layout.modulo);
    SetBitmap(&instance->dst, reinterpret_cast<uint32_t*>(run->dst + layout.filterRow0), layout.width,
              layout.height, layout.modulo);
    instance->activation.record.x2 = layout.width;
    instance->activation.record.y2 = layout.height;
    return 0;
}

// Runs the filter on the frame in src; with --bench, timed against a copy.
static void FilterFrame(const Options& options, Run* run) {
    if (options.bench)
        BenchFrame(options, run);
    else
        run->host.definition.runProc(&run->instance.activation.record, &run->host.callbacks.table);
}

static void ShowProgress(const Run& run) {
    if (run.input.totalFrames > 0)
        fprintf(stderr, "frame %lld of %lld\n", static_cast<long long>(run.frames),
                static_cast<long long>(run.input.totalFrames));
    else
        fprintf(stderr, "frame %lld\n", static_cast<long long>(run.frames));
}

int ProcessFrames(const Options& options, Run* run) {
    const FrameLayout& layout = run->layout;
    const ptrdiff_t packedPitch = static_cast<ptrdiff_t>(layout.rowBytes);
    unsigned char* fileFrameIn = run->packed ? run->packed : run->src;
    const unsigned char* fileFrameOut = run->packed ? run->packed : run->dst;
    double lastProgress = ClockSeconds();
    for (;;) {
        const ReadResult read = ReadFrame(&run->input, fileFrameIn);
        if (read == kReadFailed)
            return 1;
        if (read == kInputEnded)
            break;
        if (run->packed)
            CopyRows(run->packed, packedPitch, run->src + layout.pictureRow0, layout.picturePitch, layout.rowBytes,
                     layout.height);
        FilterFrame(options, run);
        if (run->packed)
            CopyRows(run->dst + layout.pictureRow0, layout.picturePitch, run->packed, packedPitch, layout.rowBytes,
                     layout.height);
        if (WriteOutput(&run->output, fileFrameOut, run->frameBytes) != 0)
            return 1;
        ++run->frames;
        const double now = ClockSeconds();
        if (now - lastProgress >= 1.0) {
            lastProgress = now;
            ShowProgress(*run);
        }
    }
    if (run->frames == 0)
        return Fail("input \"%s\" is empty: no frames to filter", options.inputPath);
    return 0;
}

void FreeFrames(Run* run) {
    free(run->packed);
    free(run->src);
    free(run->dst);
    run->packed = run->src = run->dst = nullptr;
}
