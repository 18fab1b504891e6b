// filterhost --bench: the filter timed against a plain copy of each frame
// (tools/cli/timing.h), and the report of the times.
#ifndef FENDREL_TOOLS_FILTERHOST_BENCH_H
#define FENDREL_TOOLS_FILTERHOST_BENCH_H

#include "tools/filterhost/options.h"
#include "tools/filterhost/run.h"

// The filter and the copy over the frame in src, in turns, repeat times,
// each time over as many runs in a row as the first frame showed the clock
// needs; the filter's frame is in dst after it.
void BenchFrame(const Options& options, Run* run);

// The report of the times, as text or as one JSON line. Returns 0, or 1
// with the message printed when the clock gave no usable time.
int PrintBench(const Options& options, const Run& run);

#endif
