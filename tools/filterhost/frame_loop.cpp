// filterhost's frames.
#include "tools/filterhost/frame_loop.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "tools/cli/messages.h"
#include "tools/cli/pages.h"
#include "tools/filterhost/bench.h"

// A zeroed buffer of bytes between two pages of no access, its end against
// the second: a write past either end of the frame faults at once, during
// the run, where on the heap it would corrupt what lies beside and fault
// later, or never. The few bytes between the first page and the buffer are
// checked after each frame (LeadUntouched).
static unsigned char* GuardedBuffer(size_t bytes, GuardedPages* pages) {
    const size_t page = PageBytes();
    const size_t inside = (bytes + page - 1) / page * page;
    pages->bytes = inside + 2 * page;
    pages->base = ReservePages(pages->bytes);
    if (pages->base && !OpenPages(pages->base + page, inside)) {
        FreePages(pages->base, pages->bytes);
        pages->base = nullptr;
    }
    pages->lead = inside - bytes;
    return pages->base ? pages->base + page + pages->lead : nullptr;
}

static bool LeadUntouched(const GuardedPages& pages, const unsigned char* buffer) {
    // Walks back from the byte just before the buffer. The cast comes before the minus because
    // negating an unsigned i would wrap.
    for (size_t i = 1; i <= pages.lead; ++i)
        if (buffer[-static_cast<ptrdiff_t>(i)] != 0)
            return false;
    return true;
}

static void FreeGuarded(GuardedPages* pages) {
    if (pages->base)
        FreePages(pages->base, pages->bytes);
    pages->base = nullptr;
}

int PrepareFrames(const Options& options, Run* run) {
    const FrameLayout& layout = run->layout;
    // Without padding or reversed rows, the file's frame and the buffer match byte for byte.
    const bool packedInPlace = layout.stride == layout.rowBytes && !options.bufferBottomUp;
    if (!packedInPlace)
        run->packed = static_cast<unsigned char*>(malloc(run->frameBytes));
    run->src = GuardedBuffer(layout.bufferBytes, &run->srcPages);
    run->dst = GuardedBuffer(layout.bufferBytes, &run->dstPages);
    // Whatever was allocated before a failure stays in run for FreeFrames to release.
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
// Returns 0, or 1 with the message printed when the filter wrote next to
// either frame.
static int FilterFrame(const Options& options, Run* run) {
    if (options.bench)
        BenchFrame(options, run);
    else
        run->host.definition.runProc(&run->instance.activation.record, &run->host.callbacks.table);
    // Checked before ProcessFrames writes the frame out. run->frames counts finished frames, hence
    // the + 1.
    if (!LeadUntouched(run->srcPages, run->src) || !LeadUntouched(run->dstPages, run->dst))
        return Fail("the filter wrote outside its frames, at frame %lld",
                    static_cast<long long>(run->frames + 1));
    return 0;
}

static void ShowProgress(const Run& run) {
    // A pipe has totalFrames -1, so no total is shown.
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
        if (FilterFrame(options, run) != 0)
            return 1;
        // The input frame is already in src, so packed can be reused for the result.
        if (run->packed)
            CopyRows(run->dst + layout.pictureRow0, layout.picturePitch, run->packed, packedPitch, layout.rowBytes,
                     layout.height);
        if (WriteOutput(&run->output, fileFrameOut, run->frameBytes) != 0)
            return 1;
        ++run->frames;
        const double now = ClockSeconds();
        // Tested only between frames: one that takes five seconds yields a single line.
        if (now - lastProgress >= 1.0) {
            lastProgress = now;
            ShowProgress(*run);
        }
    }
    // OpenInput already refuses an empty file; an empty pipe is noticed only here.
    if (run->frames == 0)
        return Fail("input \"%s\" is empty: no frames to filter", options.inputPath);
    return 0;
}

void FreeFrames(Run* run) {
    free(run->packed);
    FreeGuarded(&run->srcPages);
    FreeGuarded(&run->dstPages);
    // src and dst pointed into the pages just released.
    run->packed = run->src = run->dst = nullptr;
}
