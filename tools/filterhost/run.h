// One run of filterhost: what its steps set up, one after the other, and
// what is released at the end.
#ifndef FENDREL_TOOLS_FILTERHOST_RUN_H
#define FENDREL_TOOLS_FILTERHOST_RUN_H

#include <stddef.h>
#include <stdint.h>

#include "tools/cli/frames.h"
#include "tools/cli/timing.h"
#include "tools/driver/filter_library.h"
#include "tools/driver/instance.h"
#include "tools/filterhost/input.h"
#include "tools/cli/output.h"

// With --bench, the filter and the copy take turns.
enum { kTimedFilter, kTimedCopy, kTimedCount };

// The pages of a frame buffer: reserved with no access, all but the first
// and the last opened; lead bytes before the buffer in its first page.
struct GuardedPages {
    unsigned char* base;
    size_t bytes;  // all the pages, from base
    size_t lead;
};

struct Run {
    HostFilter host;
    HostInstance instance;
    FrameLayout layout;
    size_t frameBytes;       // one frame as the file holds it
    Input input;
    Output output;
    unsigned char* packed;   // one frame as the file holds it; null when src and dst hold it so
    unsigned char* src;      // the frames the filter sees, each with a no-access page on both sides
    unsigned char* dst;
    GuardedPages srcPages;
    GuardedPages dstPages;
    int64_t frames;          // written so far
    int64_t runsPerTime;     // with --bench, from the first frame
    Timing times[kTimedCount];
};

#endif
