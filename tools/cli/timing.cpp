// How the tools time a filter against a plain copy of the same frame.
#include "tools/cli/timing.h"

#include <stdio.h>

#include <string>

#include "tools/cli/messages.h"

#ifdef _WIN32
#include <windows.h>

int64_t ClockTicks() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

double SecondsPerTick() {
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    return 1.0 / static_cast<double>(frequency.QuadPart);
}
#else
#include <chrono>

int64_t ClockTicks() {
    return static_cast<int64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

double SecondsPerTick() {
    typedef std::chrono::steady_clock::period Period;
    return static_cast<double>(Period::num) / static_cast<double>(Period::den);
}
#endif

double ClockSeconds() {
    return static_cast<double>(ClockTicks()) * SecondsPerTick();
}

void AddTime(Timing* timing, double seconds) {
    timing->sum += seconds;
    if (timing->runs == 0 || seconds < timing->best)
        timing->best = seconds;
    ++timing->runs;
}

// The order of the operations in a turn.
static const int* OrderOfTurn(int count, int64_t turn) {
    static const int kOne[1][1] = {{0}};
    static const int kTwo[2][2] = {{0, 1}, {1, 0}};
    static const int kThree[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {0, 2, 1}, {1, 2, 0}};
    if (count == 3)
        return kThree[turn % 6];
    if (count == 2)
        return kTwo[turn % 2];
    return kOne[0];
}

// Seconds for runs runs of one operation in a row. The ticks are taken
// apart as integers: two readings as doubles can differ by a rounding (in a
// 32-bit x87 build, one in 80 bits and one in 64) and give a time below zero.
static double TimeRuns(TimedRun run, void* context, int which, int64_t runs) {
    const int64_t start = ClockTicks();
    for (int64_t r = 0; r < runs; ++r)
        run(context, which);
    return static_cast<double>(ClockTicks() - start) * SecondsPerTick();
}

void TimeTurn(int count, int64_t turn, int64_t runsPerTime, TimedRun run, void* context, Timing* timings) {
    const int* order = OrderOfTurn(count, turn);
    for (int slot = 0; slot < count; ++slot) {
        const int which = order[slot];
        AddTime(&timings[which], TimeRuns(run, context, which, runsPerTime) / static_cast<double>(runsPerTime));
    }
}

// The least step in seconds between two readings of the clock that differ,
// over a few hundred steps; a reading that goes back is no step.
static double ClockStep() {
    int64_t least = INT64_MAX;
    for (int i = 0; i < 200; ++i) {
        const int64_t start = ClockTicks();
        int64_t now = start;
        for (int spin = 0; spin < 1000000 && now == start; ++spin)
            now = ClockTicks();
        if (now > start && now - start < least)
            least = now - start;
    }
    return least == INT64_MAX ? 1.0 : static_cast<double>(least) * SecondsPerTick();
}

// The least of three times, so that one run slowed by the machine does not
// pass for a long enough one.
static double LeastOfThree(TimedRun run, void* context, int which, int64_t runs) {
    double least = TimeRuns(run, context, which, runs);
    for (int i = 0; i < 2; ++i) {
        const double seconds = TimeRuns(run, context, which, runs);
        least = seconds < least ? seconds : least;
    }
    return least;
}

int64_t RunsPerTime(int count, TimedRun run, void* context) {
    const int64_t kMostRuns = INT64_C(1) << 20;
    const double shortest = 100 * ClockStep();
    int64_t runs = 1;
    for (int which = 0; which < count; ++which)
        while (runs < kMostRuns && LeastOfThree(run, context, which, runs) < shortest)
            runs *= 2;
    return runs;
}

int LastOfTurn(int count, int64_t turn) {
    return OrderOfTurn(count, turn)[count - 1];
}

static double MeanMs(const Timing& timing) {
    return timing.runs > 0 ? 1000.0 * timing.sum / static_cast<double>(timing.runs) : 0.0;
}

static double BestMs(const Timing& timing) {
    return 1000.0 * timing.best;
}

static double Ratio(double a, double b) {
    return b > 0 ? a / b : 0.0;
}

// One line of the text report, of the means or of the best times.
static void PrintTimingLine(const TimingReport& r, const char* label, double (*ms)(const Timing&),
                            const std::string& note, FILE* to) {
    const int copy = r.count - 1;
    std::string line = label;
    char part[96];
    for (int i = 0; i < r.count; ++i) {
        // At least three digits that are not zero: a tiny frame's copy is not 0.0000 ms.
        const double value = ms(r.timings[i]);
        int decimals = 4;
        for (double below = 0.01; decimals < 9 && value > 0 && value < below; below /= 10)
            ++decimals;
        snprintf(part, sizeof part, "%s%s %.*f ms/frame", i ? ", " : "", r.names[i], decimals, value);
        line += part;
    }
    for (int i = 0; i < copy; ++i) {
        snprintf(part, sizeof part, ", ratio %s/%s %.2f", r.names[i], r.names[copy],
                 Ratio(ms(r.timings[i]), ms(r.timings[copy])));
        line += part;
    }
    if (copy == 2) {
        snprintf(part, sizeof part, ", ratio %s/%s %.3f", r.names[1], r.names[0],
                 Ratio(ms(r.timings[1]), ms(r.timings[0])));
        line += part;
    }
    fprintf(to, "%s %s\n", line.c_str(), note.c_str());
}

// Fails, with the message, when a best time is not above zero: the means
// and ratios would be of a clock that stepped back.
static int CheckTimes(const TimingReport& r) {
    for (int i = 0; i < r.count; ++i)
        if (!(r.timings[i].best > 0))
            return Fail("the clock gave %s a time of %g ms over %lld runs in a row: no time can be told; "
                        "try a larger frame", r.names[i], BestMs(r.timings[i]), static_cast<long long>(r.runsPerTime));
    return 0;
}

int PrintTimingText(const TimingReport& r, FILE* to) {
    if (CheckTimes(r) != 0)
        return 1;
    std::string runs = "(mean of " + std::to_string(r.frames) + " frames x " + std::to_string(r.repeat) + " repeats";
    if (r.runsPerTime > 1)
        runs += ", each time over " + std::to_string(r.runsPerTime) + " runs in a row";
    PrintTimingLine(r, "bench:       ", MeanMs, runs + ")", to);
    PrintTimingLine(r, "bench best:  ", BestMs, "(least single time of each)", to);
    return 0;
}

int PrintTimingJson(const TimingReport& r, FILE* to) {
    if (CheckTimes(r) != 0)
        return 1;
    const Timing& filter = r.timings[0];
    const Timing& copy = r.timings[r.count - 1];
    fprintf(to, "{\"tool\": \"%s\", \"width\": %d, \"height\": %d, \"frames\": %lld, \"repeat\": %lld, "
            "\"runs_per_time\": %lld, \"filter_ms\": %.6f, \"copy_ms\": %.6f, \"ratio\": %.6f, "
            "\"best_filter_ms\": %.6f, \"best_copy_ms\": %.6f, \"best_ratio\": %.6f}\n",
            r.tool, static_cast<int>(r.width), static_cast<int>(r.height), static_cast<long long>(r.frames),
            static_cast<long long>(r.repeat), static_cast<long long>(r.runsPerTime), MeanMs(filter), MeanMs(copy),
            Ratio(MeanMs(filter), MeanMs(copy)), BestMs(filter), BestMs(copy), Ratio(BestMs(filter), BestMs(copy)));
    return 0;
}
