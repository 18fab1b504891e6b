// The kernel's forms on real clips, next to a plain copy of the same frames.
//
//   kernel_bench [benchmark flags] CLIP.bgra:WIDTHxHEIGHT ...
//
// Each clip is raw 32-bit BGRA frames (ffmpeg -f rawvideo -pix_fmt bgra);
// up to kMaxClipFrames of them are loaded and cycled through, each taken for
// kRunsPerFrame iterations in a row, as filterhost --bench --repeat does: a
// host hands the filter a frame its decoder has just written, so the frame
// is in the cache, and with a new frame every iteration a 1080-line clip (66
// MB) would instead be read from memory, which the two then share unevenly
// (whichever runs second finds the source in the cache). For each clip this
// times every supported form at thresholds 150, -1 and 5100, one frame per
// iteration, and in the same iteration a plain copy of the same frame (memcpy
// per row), the two taking turns to run first. Each benchmark reports the
// form's mean time per frame as its time, and as counters the copy's mean
// ("copy_ms"), the least single time of each ("best_ms", "best_copy_ms"),
// the ratios of the means and of the bests ("ratio", "best_ratio"), which
// bench/run prints, and whether the dispatch picks the form ("picked"). A
// benchmark is named FORM/THRESHOLD/LINES/CLIP, CLIP the file's name without
// its folder.
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "controls/controls.h"
#include "bench/clip_benchmark.h"
#include "tools/cli/arguments.h"
#include "tools/cli/frames.h"
#include "tools/cli/messages.h"
#include "tools/cli/timing.h"
#include "tools/cli/values.h"

namespace {

enum { kRunsPerFrame = 200 };

// The thresholds timed: the default, -1 (every odd pixel rebuilt) and the
// largest comb measure (every pixel passes through).
const int32_t kThresholds[] = {kDefaultThreshold, -1, kLargestComb};

void TimeForm(benchmark::State& state, const Clip* clip, RowPairProc form, int32_t threshold) {
    const size_t rowBytes = 4 * static_cast<size_t>(clip->width);
    const ptrdiff_t pitch = static_cast<ptrdiff_t>(rowBytes);
    std::vector<uint32_t> filtered(static_cast<size_t>(clip->width) * clip->height), copied(filtered.size());
    size_t next = 0;
    int32_t runsOfFrame = 0;
    bool copyFirst = true;
    Timing filter = {}, copy = {};
    for (auto _ : state) {
        const uint32_t* src = clip->frames[next];
        double filterSeconds = 0, copySeconds = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const double start = ClockSeconds();
            if ((turn == 0) == copyFirst) {
                CopyRows(src, pitch, copied.data(), pitch, rowBytes, clip->height);
                benchmark::DoNotOptimize(copied.data());
                benchmark::ClobberMemory();
                copySeconds = ClockSeconds() - start;
            } else {
                DeinterlaceFrame(src, filtered.data(), clip->width, clip->height, 0, threshold, 0, form);
                benchmark::DoNotOptimize(filtered.data());
                benchmark::ClobberMemory();
                filterSeconds = ClockSeconds() - start;
            }
        }
        state.SetIterationTime(filterSeconds);
        AddTime(&filter, filterSeconds);
        AddTime(&copy, copySeconds);
        copyFirst = !copyFirst;
        if (++runsOfFrame == kRunsPerFrame) {
            runsOfFrame = 0;
            next = (next + 1) % static_cast<size_t>(clip->count);
        }
    }
    const double runs = static_cast<double>(state.iterations());
    if (runs > 0 && copy.sum > 0 && copy.best > 0) {
        state.counters["copy_ms"] = 1000.0 * copy.sum / runs;
        state.counters["best_ms"] = 1000.0 * filter.best;
        state.counters["best_copy_ms"] = 1000.0 * copy.best;
        state.counters["ratio"] = filter.sum / copy.sum;
        state.counters["best_ratio"] = filter.best / copy.best;
        state.counters["picked"] = form == SelectRowPair();
    }
}

const ProgramSpec kProgram = FENDREL_CLIP_BENCHMARK_PROGRAM("kernel_bench");

}  // namespace

int main(int argc, char** argv) {
    std::vector<NamedClip> clips;
    const int status = StartClipBenchmark(kProgram, argc, argv, &clips);
    if (status >= 0)
        return status;
    for (const NamedClip& clip : clips) {
        for (int f = 0; f < RowPairFormCount(); ++f) {
            const RowPairForm* form = RowPairFormAt(f);
            if (!form->supported())
                continue;
            for (int32_t threshold : kThresholds) {
                const std::string name =
                    std::string(form->name) + "/" + std::to_string(threshold) + "/" + clip.name + "/" + clip.file;
                benchmark::RegisterBenchmark(name.c_str(), TimeForm, &clip.clip, form->proc, threshold)
                    ->UseManualTime();
            }
        }
    }
    return RunClipBenchmarks(&clips);
}
