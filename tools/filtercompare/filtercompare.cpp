// filtercompare: times two builds of a filter library against each other and
// against a plain frame copy, in one process on the same frames, for speed
// work on a loaded machine where two separate runs differ by more than the
// change being measured.
//
//   filtercompare A.vdf B.vdf WIDTHxHEIGHT CLIP.bgra [THRESHOLD [ROUNDS]]
//
// Up to eight frames of the raw BGRA clip are loaded. Each round runs every
// frame through A, B and the copy, in an order that cycles through all six
// orders, so that none of the three always finds the caches another left
// warm. Prints the least and the first-quartile time of each and their
// ratios.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "kernel/threshold.h"
#include "tools/cli/arguments.h"
#include "tools/cli/frames.h"
#include "tools/cli/messages.h"
#include "tools/cli/values.h"
#include "tools/driver/filter_library.h"
#include "tools/driver/instance.h"
#include "tools/driver/script_line.h"

static double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Both libraries loaded, each with an instance at the threshold.
struct Versions {
    HostFilter hosts[2];
    HostInstance instances[2];
};

static int LoadVersions(const char* const* paths, int32_t threshold, Versions* versions) {
    char error[1024];
    char line[32];
    snprintf(line, sizeof line, "Config(%d)", static_cast<int>(threshold));
    for (int v = 0; v < 2; ++v) {
        if (!LoadFilterLibrary(paths[v], &versions->hosts[v], error, sizeof error))
            return Fail("%s: %s", paths[v], error);
        const int32_t init = CreateInstance(&versions->hosts[v], &versions->instances[v]);
        if (init == kInstanceNotCreated)
            return Fail("%s: not enough memory for the filter's instance data", paths[v]);
        if (init != 0)
            return Fail("%s: the init proc failed", paths[v]);
        if (!ReplayScriptLine(&versions->hosts[v], &versions->instances[v], line, error, sizeof error))
            return Fail("%s: %s", paths[v], error);
    }
    return 0;
}

static void UnloadVersions(Versions* versions) {
    for (int v = 0; v < 2; ++v) {
        if (versions->instances[v].data)
            DestroyInstance(&versions->instances[v]);
        UnloadFilterLibrary(&versions->hosts[v]);
    }
}

// Times every frame through A, B and the copy for the rounds; times[which]
// gets one entry per run, sorted.
static void TimeRounds(Versions* versions, const Clip& clip, uint32_t* out, int64_t rounds,
                       std::vector<double> times[3]) {
    static const int kOrders[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {0, 2, 1}, {1, 2, 0}};
    const size_t rowBytes = 4 * static_cast<size_t>(clip.width);
    for (int64_t r = 0; r < rounds; ++r)
        for (int f = 0; f < clip.count; ++f)
            for (int slot = 0; slot < 3; ++slot) {
                const int which = kOrders[(static_cast<size_t>(r) * clip.count + f) % 6][slot];
                const double start = Now();
                if (which < 2) {
                    HostInstance* instance = &versions->instances[which];
                    SetBitmap(&instance->src, clip.frames[f], clip.width, clip.height, 0);
                    SetBitmap(&instance->dst, out, clip.width, clip.height, 0);
                    versions->hosts[which].definition.runProc(&instance->activation.record,
                                                              &versions->hosts[which].callbacks.table);
                } else {
                    CopyRows(clip.frames[f], static_cast<ptrdiff_t>(rowBytes), out,
                             static_cast<ptrdiff_t>(rowBytes), rowBytes, clip.height);
                }
                times[which].push_back(Now() - start);
            }
    for (int i = 0; i < 3; ++i)
        std::sort(times[i].begin(), times[i].end());
}

static int Compare(const std::vector<const char*>& argv, Versions* versions, Clip* clip) {
    int32_t width = 0, height = 0, threshold = kDefaultThreshold;
    int64_t rounds = 40;
    char error[256];
    if (!ParseSize(argv[2], &width, &height, error, sizeof error) ||
        !CheckFrameSize(width, height, 0, error, sizeof error))
        return Fail("%s", error);
    if (argv.size() > 4 && !ParseInt32(argv[4], &threshold))
        return Fail("\"%s\" is not a 32-bit threshold", argv[4]);
    if (argv.size() > 5 && (!ParseCount(argv[5], 100000, &rounds) || rounds < 1))
        return Fail("\"%s\" is not a number of rounds (1..100000)", argv[5]);
    if (!LoadClip(argv[3], width, height, clip, error, sizeof error))
        return Fail("%s", error);
    uint32_t* out = static_cast<uint32_t*>(malloc(4 * static_cast<size_t>(width) * static_cast<size_t>(height)));
    if (!out) {
        NoMemoryMessage(width, height, error, sizeof error);
        return Fail("%s", error);
    }
    int result = LoadVersions(argv.data(), threshold, versions);
    if (result == 0) {
        std::vector<double> times[3];  // A, B, copy
        TimeRounds(versions, *clip, out, rounds, times);
        const size_t quartile = times[0].size() / 4;
        const double a = times[0][0], b = times[1][0], copy = times[2][0];
        printf("least:          A %.4f ms, B %.4f ms, copy %.4f ms; B/A %.3f; A/copy %.2f, B/copy %.2f\n",
               1e3 * a, 1e3 * b, 1e3 * copy, b / a, a / copy, b / copy);
        printf("first quartile: A %.4f ms, B %.4f ms, copy %.4f ms; B/A %.3f\n", 1e3 * times[0][quartile],
               1e3 * times[1][quartile], 1e3 * times[2][quartile], times[1][quartile] / times[0][quartile]);
    }
    free(out);
    return result;
}

static const ProgramSpec kProgram = {
    "filtercompare", "A.vdf B.vdf WIDTHxHEIGHT CLIP.bgra [THRESHOLD [ROUNDS]]", 4, 6, nullptr, 0, nullptr, nullptr, 2,
};

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    ParsedArguments arguments;
    const int read = ReadArguments(kProgram, argc, argv, &arguments);
    if (read != kArgumentsRead)
        return read;
    static Versions versions;  // large records; zeroed as a static
    Clip clip = {};
    const int result = Compare(arguments.positional, &versions, &clip);
    UnloadVersions(&versions);
    FreeClip(&clip);
    return result;
}
