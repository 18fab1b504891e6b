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

// The tools' one clock: its ticks since a fixed moment, the seconds of a
// tick, and the two together.
int64_t ClockTicks();
double SecondsPerTick();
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
// count - 1, in the order turn gives (with two, either first in turn; with
// three, all six orders in turn), each runsPerTime times in a row and timed
// as one, its time per run added to timings[which].
typedef void (*TimedRun)(void* context, int which);
void TimeTurn(int count, int64_t turn, int64_t runsPerTime, TimedRun run, void* context, Timing* timings);

// How many runs in a row each time takes, so that no time is below what the
// clock can tell (a tiny frame is copied in less than one of its steps):
// doubled from 1 until each of the count operations, so run, lasts at least
// 100 steps of the clock. Runs the operations to find out.
int64_t RunsPerTime(int count, TimedRun run, void* context);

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
    int64_t runsPerTime;
    int count;
    const char* names[kMaxTimed];
    Timing timings[kMaxTimed];
};

// Two lines: "bench:" with the means, "bench best:" with the best times.
// Returns 0, or 1 with a message and no figures when a time is not above
// zero (a clock that stepped back), which no ratio can be made of.
int PrintTimingText(const TimingReport& report, FILE* to);

// One JSON line of one filter against the copy: tool, width, height, frames,
// repeat, runs_per_time, filter_ms, copy_ms, ratio, best_filter_ms,
// best_copy_ms and best_ratio, as the benchmark scripts read it. Returns as
// PrintTimingText does.
int PrintTimingJson(const TimingReport& report, FILE* to);

#endif
