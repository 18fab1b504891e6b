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
// warm (tools/cli/timing.h). Prints the mean and the best time of each and
// their ratios.
#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "controls/controls.h"
#include "tools/cli/arguments.h"
#include "tools/cli/frames.h"
#include "tools/cli/messages.h"
#include "tools/cli/timing.h"
#include "tools/cli/values.h"
#include "tools/driver/filter_library.h"
#include "tools/driver/instance.h"
#include "tools/driver/script_line.h"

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
        if (!LoadFilterWithInstance(paths[v], &versions->hosts[v], &versions->instances[v], error, sizeof error) ||
            !ReplayScriptLine(&versions->hosts[v], &versions->instances[v], line, error, sizeof error))
            return Fail("%s: %s", paths[v], error);
    }
    return 0;
}

static void UnloadVersions(Versions* versions) {
    for (int v = 0; v < 2; ++v)
        UnloadFilter(&versions->hosts[v], &versions->instances[v]);
}

// A, B and the copy, timed in turns.
enum { kTimedA, kTimedB, kTimedCopy, kTimedCount };

// One frame of the clip through one of the three.
struct TimedFrame {
    Versions* versions;
    const uint32_t* frame;
    uint32_t* out;
    int32_t width;
    int32_t height;
};

static void RunTimed(void* context, int which) {
    const TimedFrame* t = static_cast<const TimedFrame*>(context);
    if (which == kTimedCopy) {
        const ptrdiff_t pitch = 4 * static_cast<ptrdiff_t>(t->width);
        CopyRows(t->frame, pitch, t->out, pitch, static_cast<size_t>(pitch), t->height);
        return;
    }
    HostFilter& host = t->versions->hosts[which];
    host.definition.runProc(&t->versions->instances[which].activation.record, &host.callbacks.table);
}

// Frame f of the clip as the frame both versions run on.
static TimedFrame SetFrame(Versions* versions, const Clip& clip, int f, uint32_t* out) {
    for (int v = 0; v < 2; ++v) {
        HostInstance* instance = &versions->instances[v];
        SetBitmap(&instance->src, clip.frames[f], clip.width, clip.height, 0);
        SetBitmap(&instance->dst, out, clip.width, clip.height, 0);
    }
    return TimedFrame{versions, clip.frames[f], out, clip.width, clip.height};
}

// Every frame through A, B and the copy, for the rounds, each time over as
// many runs in a row as the first frame shows the clock needs. Returns those
// runs.
static int64_t TimeRounds(Versions* versions, const Clip& clip, uint32_t* out, int64_t rounds, Timing* times) {
    TimedFrame first = SetFrame(versions, clip, 0, out);
    const int64_t runsPerTime = RunsPerTime(kTimedCount, RunTimed, &first);
    for (int64_t r = 0; r < rounds; ++r)
        for (int f = 0; f < clip.count; ++f) {
            TimedFrame frame = SetFrame(versions, clip, f, out);
            TimeTurn(kTimedCount, r * clip.count + f, runsPerTime, RunTimed, &frame, times);
        }
    return runsPerTime;
}

static int Compare(const std::vector<const char*>& positional, Versions* versions, Clip* clip) {
    const char* const* args = positional.data();
    int32_t width = 0, height = 0, threshold = kDefaultThreshold;
    int64_t rounds = 40;
    char error[256];
    if (!ParseSize(args[2], &width, &height, error, sizeof error) ||
        !CheckFrameSize(width, height, 0, error, sizeof error))
        return Fail("%s", error);
    if (positional.size() > 4 && !ParseInt32(args[4], &threshold))
        return Fail("\"%s\" is not a 32-bit threshold", args[4]);
    if (positional.size() > 5 && (!ParseCount(args[5], 100000, &rounds) || rounds < 1))
        return Fail("\"%s\" is not a number of rounds (1..100000)", args[5]);
    if (!LoadClip(args[3], width, height, clip, error, sizeof error))
        return Fail("%s", error);
    uint32_t* out = static_cast<uint32_t*>(malloc(4 * static_cast<size_t>(width) * static_cast<size_t>(height)));
    if (!out) {
        NoMemoryMessage(width, height, error, sizeof error);
        return Fail("%s", error);
    }
    int result = LoadVersions(args, threshold, versions);
    if (result == 0) {
        TimingReport report = {"filtercompare", width, height, clip->count, rounds, 0,
                               kTimedCount, {"A", "B", "copy"}, {}};
        report.runsPerTime = TimeRounds(versions, *clip, out, rounds, report.timings);
        result = PrintTimingText(report, stdout);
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
