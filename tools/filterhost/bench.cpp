// filterhost --bench.
#include "tools/filterhost/bench.h"

// The filter, or the plain copy it is measured against, which walks the rows
// as the filter does: every source byte read once, every destination byte
// written once.
static void RunTimed(void* context, int which) {
    Run* run = static_cast<Run*>(context);
    if (which == kTimedFilter) {
        run->host.definition.runProc(&run->instance.activation.record, &run->host.callbacks.table);
        return;
    }
    const FrameLayout& layout = run->layout;
    CopyRows(run->src + layout.filterRow0, layout.pitch, run->dst + layout.filterRow0, layout.pitch,
             layout.rowBytes, layout.height);
}

// Each frame's turns start one after the last frame's first, so that the
// frames' first turns alternate too, whatever the repeat.
void BenchFrame(const Options& options, Run* run) {
    const int64_t firstTurn = run->frames;
    if (run->runsPerTime == 0)
        run->runsPerTime = RunsPerTime(kTimedCount, RunTimed, run);
    for (int64_t r = 0; r < options.repeat; ++r)
        TimeTurn(kTimedCount, firstTurn + r, run->runsPerTime, RunTimed, run, run->times);
    // The frame written out is the filter's: when the copy ran last, run the
    // filter once more, untimed.
    if (LastOfTurn(kTimedCount, firstTurn + options.repeat - 1) == kTimedCopy)
        RunTimed(run, kTimedFilter);
}

int PrintBench(const Options& options, const Run& run) {
    TimingReport report = {"filterhost", run.layout.width, run.layout.height, run.frames, options.repeat,
                           run.runsPerTime, kTimedCount, {"filter", "copy"},
                           {run.times[kTimedFilter], run.times[kTimedCopy]}};
    return options.benchJson ? PrintTimingJson(report, options.report) : PrintTimingText(report, options.report);
}
