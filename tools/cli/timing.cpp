// How the tools time a filter against a plain copy of the same frame.
#include "tools/cli/timing.h"

#include <stdio.h>

#include <string>

#ifdef _WIN32
#include <windows.h>

double ClockSeconds() {
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}
#else
#include <chrono>

double ClockSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
#endif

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

void TimeTurn(int count, int64_t turn, TimedRun run, void* context, Timing* timings) {
    const int* order = OrderOfTurn(count, turn);
    for (int slot = 0; slot < count; ++slot) {
        const int which = order[slot];
        const double start = ClockSeconds();
        run(context, which);
        AddTime(&timings[which], ClockSeconds() - start);
    }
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
        snprintf(part, sizeof part, "%s%s %.4f ms/frame", i ? ", " : "", r.names[i], ms(r.timings[i]));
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

void PrintTimingText(const TimingReport& r, FILE* to) {
    const std::string runs = "(mean of " + std::to_string(r.frames) + " frames x " + std::to_string(r.repeat) +
                             " repeats)";
    PrintTimingLine(r, "bench:       ", MeanMs, runs, to);
    PrintTimingLine(r, "bench best:  ", BestMs, "(least single time of each)", to);
}

void PrintTimingJson(const TimingReport& r, FILE* to) {
    const Timing& filter = r.timings[0];
    const Timing& copy = r.timings[r.count - 1];
    fprintf(to, "{\"tool\": \"%s\", \"width\": %d, \"height\": %d, \"frames\": %lld, \"repeat\": %lld, "
           "\"filter_ms\": %.6f, \"copy_ms\": %.6f, \"ratio\": %.6f, \"best_filter_ms\": %.6f, "
           "\"best_copy_ms\": %.6f, \"best_ratio\": %.6f}\n",
           r.tool, static_cast<int>(r.width), static_cast<int>(r.height), static_cast<long long>(r.frames),
           static_cast<long long>(r.repeat), MeanMs(filter), MeanMs(copy), Ratio(MeanMs(filter), MeanMs(copy)),
           BestMs(filter), BestMs(copy), Ratio(BestMs(filter), BestMs(copy)));
}
