// How the tools time a filter against a plain copy of the same frame: one
// clock, the turns in which the timed operations take their runs, the figures
// kept of each (the mean and the best), and one report of them.
//
// On a shared machine the best (least) single time is disturbed far less than
// the mean. Each turn runs every operation once, in an order that changes from
// turn to turn, so that all see the same machine load and none always finds
// the caches another left warm.
#ifndef FENDREL_TOOLS_CLI_TIMING_H
#define FENDREL_TOOLS_CLI_TIMING_H

#include <stdint.h>
#include <stdio.h>

// The tools' one clock: seconds since a fixed moment.
double ClockSeconds();

// Running figures of one timed operation; all zero before the first time.
struct Timing {
    double sum;
    double best;
    int64_t runs;
};

void AddTime(Timing* timing, double seconds);

// At most this many operations take turns: two filters and the copy.
enum { kMaxTimed = 3 };

// One turn of count operations: run(context, which) for each which from 0 to
// count - 1, each timed into timings[which], in the order turn gives (with
// two, either first in turn; with three, all six orders in turn).
typedef void (*TimedRun)(void* context, int which);
void TimeTurn(int count, int64_t turn, TimedRun run, void* context, Timing* timings);

// The operation that runs last in the turn.
int LastOfTurn(int count, int64_t turn);

// The figures of one timed run, the copy the last operation: per frame, the
// mean and the best of each, and each one's ratio to the copy (with two
// filters, the second's to the first's too).
struct TimingReport {
    const char* tool;
    int32_t width;
    int32_t height;
    int64_t frames;
    int64_t repeat;   // runs of each frame
    int count;
    const char* names[kMaxTimed];
    Timing timings[kMaxTimed];
};

// Two lines: "bench:" with the means, "bench best:" with the best times.
void PrintTimingText(const TimingReport& report, FILE* to);

// One JSON line of one filter against the copy: tool, width, height, frames,
// repeat, filter_ms, copy_ms, ratio, best_filter_ms, best_copy_ms and
// best_ratio, as the benchmark scripts read it.
void PrintTimingJson(const TimingReport& report, FILE* to);

#endif
