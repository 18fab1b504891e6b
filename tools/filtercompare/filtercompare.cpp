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

#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "kernel/threshold.h"
#include "tools/host/command_line.h"
#include "tools/host/filter_host.h"

static const char kUsage[] = "usage: filtercompare A.vdf B.vdf WIDTHxHEIGHT CLIP.bgra [THRESHOLD [ROUNDS]]\n";

enum { kMaxFrames = 8 };

static int Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs("filtercompare: ", stderr);
    vfprintf(stderr, format, args);
    fputs("\n", stderr);
    va_end(args);
    return 1;
}

static double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A signed 32-bit threshold, written out in full. Parsed as 64-bit: long is
// 32-bit on Windows, where strtol would clamp an out-of-range value into
// range instead of refusing it.
static bool ParseThreshold(const char* text, int32_t* value) {
    char* end = nullptr;
    errno = 0;
    const long long parsed = strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    *value = static_cast<int32_t>(parsed);
    return true;
}

int main(int argc, char** argv) {
    if (argc < 5 || argc > 7) {
        fputs(kUsage, stderr);
        return 2;
    }
    int32_t width = 0, height = 0, threshold = kDefaultThreshold;
    int64_t rounds = 40;
    char error[256];
    if (!ParseSize(argv[3], &width, &height, error, sizeof error) || width > 16384 || height > 16384)
        return Fail("\"%s\" is not WIDTHxHEIGHT (1..16384 by 2..16384)", argv[3]);
    if (argc > 5 && !ParseThreshold(argv[5], &threshold))
        return Fail("\"%s\" is not a 32-bit threshold", argv[5]);
    if (argc > 6 && (!ParseCount(argv[6], 100000, &rounds) || rounds < 1))
        return Fail("\"%s\" is not a number of rounds (1..100000)", argv[6]);

    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    FILE* clip = fopen(argv[4], "rb");
    if (!clip)
        return Fail("cannot open \"%s\"", argv[4]);
    std::vector<std::vector<uint32_t>> frames;
    std::vector<uint32_t> frame(pixels);
    while (frames.size() < kMaxFrames && fread(frame.data(), 4, pixels, clip) == pixels)
        frames.push_back(frame);
    fclose(clip);
    if (frames.empty())
        return Fail("\"%s\" holds no whole frame of %dx%d", argv[4], static_cast<int>(width),
                    static_cast<int>(height));

    HostFilter hosts[2];
    HostInstance instances[2];
    char line[32];
    snprintf(line, sizeof line, "Config(%d)", static_cast<int>(threshold));
    for (int v = 0; v < 2; ++v) {
        if (!LoadFilterLibrary(argv[1 + v], false, &hosts[v], error, sizeof error))
            return Fail("%s: %s", argv[1 + v], error);
        if (CreateInstance(&hosts[v], &instances[v], 0) != 0)
            return Fail("%s: the init proc failed", argv[1 + v]);
        if (!ReplayScriptLine(&hosts[v], &instances[v], line, error, sizeof error))
            return Fail("%s: %s", argv[1 + v], error);
    }

    static const int kOrders[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {0, 2, 1}, {1, 2, 0}};
    std::vector<uint32_t> out(pixels);
    std::vector<double> times[3];  // A, B, copy
    const size_t rowBytes = 4 * static_cast<size_t>(width);
    for (int64_t r = 0; r < rounds; ++r)
        for (size_t f = 0; f < frames.size(); ++f)
            for (int slot = 0; slot < 3; ++slot) {
                const int which = kOrders[(static_cast<size_t>(r) * frames.size() + f) % 6][slot];
                const double start = Now();
                if (which < 2) {
                    SetBitmap(&instances[which].src, frames[f].data(), width, height, 0);
                    SetBitmap(&instances[which].dst, out.data(), width, height, 0);
                    hosts[which].definition.runProc(&instances[which].activation.record,
                                                    &hosts[which].callbacks.table);
                } else {
                    CopyFrame(frames[f].data(), out.data(), rowBytes, rowBytes, height);
                }
                times[which].push_back(Now() - start);
            }
    for (std::vector<double>& t : times)
        std::sort(t.begin(), t.end());
    const size_t quartile = times[0].size() / 4;
    const double a = times[0][0], b = times[1][0], copy = times[2][0];
    printf("least:          A %.4f ms, B %.4f ms, copy %.4f ms; B/A %.3f; A/copy %.2f, B/copy %.2f\n", 1e3 * a,
           1e3 * b, 1e3 * copy, b / a, a / copy, b / copy);
    printf("first quartile: A %.4f ms, B %.4f ms, copy %.4f ms; B/A %.3f\n", 1e3 * times[0][quartile],
           1e3 * times[1][quartile], 1e3 * times[2][quartile], times[1][quartile] / times[0][quartile]);
    for (int v = 0; v < 2; ++v) {
        DestroyInstance(&instances[v]);
        UnloadFilterLibrary(&hosts[v]);
    }
    return 0;
}
