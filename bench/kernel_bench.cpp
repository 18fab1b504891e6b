// The kernel's forms on real clips, next to a plain copy of the same frames.
//
//   kernel_bench [benchmark flags] CLIP.bgra:WIDTHxHEIGHT ...
//
// Each clip is raw 32-bit BGRA frames (ffmpeg -f rawvideo -pix_fmt bgra);
// up to kMaxFrames of them are loaded and cycled through. For each clip this
// times "copy" (one memcpy of the frame) and every supported form at
// thresholds 150, -1 and 5100, one frame per iteration. bench/run turns the
// times into ratios to the copy.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "kernel/kernel.h"

namespace {

enum { kMaxFrames = 8 };

struct Clip {
    std::string name;
    int32_t width, height;
    std::vector<std::vector<uint32_t>> frames;
};

bool LoadClip(const char* spec, Clip* clip) {
    const char* colon = strrchr(spec, ':');
    if (!colon || sscanf(colon + 1, "%dx%d", &clip->width, &clip->height) != 2 || clip->width < 1 ||
        clip->height < 2) {
        fprintf(stderr, "kernel_bench: \"%s\" is not CLIP.bgra:WIDTHxHEIGHT\n", spec);
        return false;
    }
    const std::string path(spec, colon);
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

void TimeCopy(benchmark::State& state, const Clip* clip) {
    std::vector<uint32_t> dst(clip->frames[0].size());
    size_t next = 0;
    for (auto _ : state) {
        memcpy(dst.data(), clip->frames[next].data(), 4 * dst.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        next = (next + 1) % clip->frames.size();
    }
}

void TimeForm(benchmark::State& state, const Clip* clip, RowPairProc form, int32_t threshold) {
    std::vector<uint32_t> dst(clip->frames[0].size());
    size_t next = 0;
    for (auto _ : state) {
        DeinterlaceFrame(clip->frames[next].data(), dst.data(), clip->width, clip->height, 0, threshold, 0,
                         form);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
        next = (next + 1) % clip->frames.size();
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
        benchmark::RegisterBenchmark(("copy/" + clip.name).c_str(), TimeCopy, &clip);
        for (int f = 0; f < RowPairFormCount(); ++f) {
            const RowPairForm* form = RowPairFormAt(f);
            if (!form->supported())
                continue;
            for (int32_t threshold : {150, -1, 5100}) {
                const std::string name =
                    std::string(form->name) + "/" + std::to_string(threshold) + "/" + clip.name;
                benchmark::RegisterBenchmark(name.c_str(), TimeForm, &clip, form->proc, threshold);
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
