// fendrel.so's bands on threads, in one process: the frame pass of the form
// the dispatch picks split into one band per thread on a band pool, beside
// the same frame's rows copied in bands on the same pool.
//
//   threads_bench [benchmark flags] CLIP.bgra:WIDTHxHEIGHT ...
//
// For each clip (raw BGRA, up to kMaxClipFrames frames, each taken for
// kRunsPerFrame iterations in a row, as kernel_bench does) and for 1, 2, 4
// and all the threads BandThreadsWanted gives (the cores of the affinity
// mask; taskset narrows them), at thresholds 150 and -1: "pass" times the
// frame in as many bands as threads, "copy" the frame copied in as many bands
// on the same threads, and "least" the frame as fendrel.so splits it
// (FrameBandCount with kLeastBandPixels). The counter "band_us" is the mean
// time of one band's share (the time over the bands) and "copy_ratio" the
// pass's mean over the copy's on the same threads.
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>
#include <vector>

#include "bench/clip_benchmark.h"
#include "controls/controls.h"
#include "frei0r/band_pool.h"
#include "kernel/kernel.h"
#include "tools/cli/arguments.h"
#include "tools/cli/frames.h"
#include "tools/cli/messages.h"
#include "tools/cli/timing.h"
#include "tools/cli/values.h"

namespace {

enum { kRunsPerFrame = 200 };

struct CopyBands {
    const uint32_t* src;
    uint32_t* dst;
    int32_t width, height, bands;
};

void CopyBand(void* context, int32_t band) {
    const CopyBands* c = static_cast<const CopyBands*>(context);
    const int64_t first = static_cast<int64_t>(c->height) * band / c->bands;
    const int64_t end = static_cast<int64_t>(c->height) * (band + 1) / c->bands;
    memcpy(c->dst + first * c->width, c->src + first * c->width, 4 * static_cast<size_t>(c->width) * (end - first));
}

enum Job { kPass, kCopy, kLeast };

void TimeBands(benchmark::State& state, const Clip* clip, int threads, int32_t threshold, Job job) {
    BandPool* pool = BandPoolCreate(threads);
    const RowPairProc form = SelectRowPair();
    int32_t bands = BandPoolThreads(pool);
    if (job == kLeast)
        bands = FrameBandCount(clip->width, clip->height, bands, kLeastBandPixels);
    std::vector<uint32_t> out(static_cast<size_t>(clip->width) * clip->height);
    size_t next = 0;
    int32_t runsOfFrame = 0;
    Timing timing = {};
    for (auto _ : state) {
        const uint32_t* src = clip->frames[next];
        const double start = ClockSeconds();
        if (job == kCopy) {
            CopyBands copy = {src, out.data(), clip->width, clip->height, bands};
            BandPoolRun(pool, CopyBand, &copy, bands);
        } else {
            DeinterlaceFrameInBands(pool, bands, src, out.data(), clip->width, clip->height, 0, threshold, 0, form);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        const double seconds = ClockSeconds() - start;
        state.SetIterationTime(seconds);
        AddTime(&timing, seconds);
        if (++runsOfFrame == kRunsPerFrame) {
            runsOfFrame = 0;
            next = (next + 1) % static_cast<size_t>(clip->count);
        }
    }
    const double runs = static_cast<double>(state.iterations());
    if (runs > 0) {
        state.counters["bands"] = bands;
        state.counters["best_ms"] = 1000.0 * timing.best;
        state.counters["band_us"] = 1e6 * timing.sum / runs / bands;
    }
    BandPoolDestroy(pool);
}

const ProgramSpec kProgram = FENDREL_CLIP_BENCHMARK_PROGRAM("threads_bench");

}  // namespace

int main(int argc, char** argv) {
    std::vector<NamedClip> clips;
    const int status = StartClipBenchmark(kProgram, argc, argv, &clips);
    if (status >= 0)
        return status;
    // Named by the file too: the clips here are often of one height.
    for (NamedClip& clip : clips)
        clip.name = clip.file + "/" + clip.name;
    const int all = BandThreadsWanted();
    std::vector<int> counts;
    for (int threads : {1, 2, 4, all})
        if (threads <= all && (counts.empty() || counts.back() < threads))
            counts.push_back(threads);
    for (const NamedClip& clip : clips)
        for (int threads : counts) {
            const std::string at = "/" + std::to_string(threads) + "/" + clip.name;
            benchmark::RegisterBenchmark(("copy" + at).c_str(), TimeBands, &clip.clip, threads, 0, kCopy)
                ->UseManualTime();
            for (int32_t threshold : {static_cast<int32_t>(kDefaultThreshold), -1}) {
                const std::string name = "/" + std::to_string(threshold) + at;
                benchmark::RegisterBenchmark(("pass" + name).c_str(), TimeBands, &clip.clip, threads, threshold,
                                             kPass)
                    ->UseManualTime();
                benchmark::RegisterBenchmark(("least" + name).c_str(), TimeBands, &clip.clip, threads, threshold,
                                             kLeast)
                    ->UseManualTime();
            }
        }
    return RunClipBenchmarks(&clips);
}
