// The kernel's forms on real clips, next to a plain copy of the same frames.
//
//   kernel_bench [benchmark flags] CLIP.bgra:WIDTHxHEIGHT ...
//
// Each clip is raw 32-bit BGRA frames (ffmpeg -f rawvideo -pix_fmt bgra);
// up to kMaxFrames of them are loaded and cycled through, each taken for
// kRunsPerFrame iterations in a row, as filterhost --bench --repeat does: a
// host hands the filter a frame its decoder has just written, so the frame
// is in the cache, and with a new frame every iteration a 1080-line clip (66
// MB) would instead be read from memory, which the two then share unevenly
// (whichever runs second finds the source in the cache). For each clip this
// times every supported form at thresholds 150, -1 and 5100, one frame per
// iteration, and in the same iteration a plain copy of the same frame (memcpy
// per row), the two taking turns to run first. Each benchmark reports the
// form's mean time per frame as its time, and as counters the copy's mean
// ("copy_ms"), the least single time of each ("best_ms", "best_copy_ms") and
// the ratios of the means and of the bests ("ratio", "best_ratio"), which
// bench/run prints.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <chrono>

#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "kernel/threshold.h"

namespace {

enum { kMaxFrames = 8, kRunsPerFrame = 200 };

struct Clip {
    std::string name;
    int32_t width, height;
    std::vector<std::vector<uint32_t>> frames;
};

bool LoadClip(const char* argument, Clip* clip) {
    const char* colon = strrchr(argument, ':');
    if (!colon || sscanf(colon + 1, "%dx%d", &clip->width, &clip->height) != 2 || clip->width < 1 ||
        clip->height < 2) {
        fprintf(stderr, "kernel_bench: \"%s\" is not CLIP.bgra:WIDTHxHEIGHT\n", argument);
        return false;
    }
    const std::string path(argument, colon);
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        fprintf(stderr, "kernel_bench: cannot open \"%s\"\n", path.c_str());
        return false;
    }
    const size_t pixels = static_cast<size_t>(clip->width) * clip->height;
    std::vector<uint32_t> frame(pixels);
    while (clip->frames.size() < kMaxFrames && fread(frame.data(), 4, pixels, file) == pixels)
        clip->frames.push_back(frame);
    fclose(file);
    if (clip->frames.empty()) {
        fprintf(stderr, "kernel_bench: \"%s\" holds no whole frame of %dx%d\n", path.c_str(), clip->width,
                clip->height);
        return false;
    }
    clip->name = std::to_string(clip->height);
    return true;
}

// Every source byte read once, every destination byte written once.
void CopyFrame(const uint32_t* src, uint32_t* dst, int32_t width, int32_t height) {
    const size_t row = static_cast<size_t>(width);
    for (int32_t y = 0; y < height; ++y)
        memcpy(dst + y * row, src + y * row, 4 * row);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TimeForm(benchmark::State& state, const Clip* clip, RowPairProc form, int32_t threshold) {
    std::vector<uint32_t> filtered(clip->frames[0].size()), copied(clip->frames[0].size());
    size_t next = 0;
    int32_t runsOfFrame = 0;
    bool copyFirst = true;
    double filterSum = 0, copySum = 0, filterBest = 1e30, copyBest = 1e30;
    for (auto _ : state) {
        const uint32_t* src = clip->frames[next].data();
        double filterSeconds = 0, copySeconds = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = std::chrono::steady_clock::now();
            if ((turn == 0) == copyFirst) {
                CopyFrame(src, copied.data(), clip->width, clip->height);
                benchmark::DoNotOptimize(copied.data());
                benchmark::ClobberMemory();
                copySeconds = SecondsSince(start);
            } else {
                DeinterlaceFrame(src, filtered.data(), clip->width, clip->height, 0, threshold, 0, form);
                benchmark::DoNotOptimize(filtered.data());
                benchmark::ClobberMemory();
                filterSeconds = SecondsSince(start);
            }
        }
        state.SetIterationTime(filterSeconds);
        filterSum += filterSeconds;
        copySum += copySeconds;
        filterBest = filterSeconds < filterBest ? filterSeconds : filterBest;
        copyBest = copySeconds < copyBest ? copySeconds : copyBest;
        copyFirst = !copyFirst;
        if (++runsOfFrame == kRunsPerFrame) {
            runsOfFrame = 0;
            next = (next + 1) % clip->frames.size();
        }
    }
    const double runs = static_cast<double>(state.iterations());
    if (runs > 0 && copySum > 0 && copyBest > 0) {
        state.counters["copy_ms"] = 1000.0 * copySum / runs;
        state.counters["best_ms"] = 1000.0 * filterBest;
        state.counters["best_copy_ms"] = 1000.0 * copyBest;
        state.counters["ratio"] = filterSum / copySum;
        state.counters["best_ratio"] = filterBest / copyBest;
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<Clip> clips(argc > 1 ? argc - 1 : 0);
    if (clips.empty()) {
        fprintf(stderr, "usage: kernel_bench [benchmark flags] CLIP.bgra:WIDTHxHEIGHT ...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i)
        if (!LoadClip(argv[i], &clips[i - 1]))
            return 1;
    for (const Clip& clip : clips) {
        for (int f = 0; f < RowPairFormCount(); ++f) {
            const RowPairForm* form = RowPairFormAt(f);
            if (!form->supported())
                continue;
            // The default, every pixel processed, none processed.
            const int32_t thresholds[] = {kDefaultThreshold, -1, kLargestComb};
            for (int32_t threshold : thresholds) {
                const std::string name =
                    std::string(form->name) + "/" + std::to_string(threshold) + "/" + clip.name;
                benchmark::RegisterBenchmark(name.c_str(), TimeForm, &clip, form->proc, threshold)
                    ->UseManualTime();
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
